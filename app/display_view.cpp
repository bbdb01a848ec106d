#include "app/imaging_views.h"

#include "core/app.h"
#include "core/data_buffer.h"
#include "core/settings.h"
#include "display/crosshair_view.h"
#include "display/graphics_mode.h"
#include "display/image_edits.h"
#include "display/render.h"
#include "display/status_blocks.h"
#include "display/zoom_view.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"

namespace {

// How long an idle view sleeps between passes; a key ends the sleep at once.
constexpr uint32_t VIEW_IDLE_MS = 200;
constexpr int CONTRAST_ROW = 3;
constexpr int SMOOTHING_ROW = 7;

int upper_case(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

void open_crosshair() {
    app.app_state = Crosshair;
    draw_key_legend(Crosshair);
    draw_contrast_status(CONTRAST_ROW, 0);
    draw_smoothing_status(SMOOTHING_ROW, 0);
    crosshair_begin();
}

void open_zoom_selection() {
    if (zoom_select_begin() == 1) {
        app.app_state = Zoom;
        draw_key_legend(Zoom);
    }
}

} // namespace

int poll_display_key() {
    if (!kbd_hit()) {
        return 0;
    }
    int key = kbd_read();
    if (key == 0) {
        kbd_read();
        con_bell();
        return 0;
    }
    key = upper_case(key);
    if (settings.Photo_mode != 0 && key != KEY_ESC) {
        con_bell();
        return 0;
    }
    switch (key) {
    case KEY_ESC: return 1;
    case 'H':
        flip_horizontal();
        render_image();
        data_buffer.modified = 1;
        break;
    case 'V':
        flip_vertical();
        render_image();
        data_buffer.modified = 1;
        break;
    case 'X': open_crosshair(); break;
    case 'Z': open_zoom_selection(); break;
    default: con_bell(); break;
    }
    return 0;
}

void display_view_pass() {
    if (poll_display_key() == 1) {
        leave_graphics();
        return;
    }
    if (app.app_state == Display && !kbd_hit()) {
        kbd_wait(VIEW_IDLE_MS);
    }
}
