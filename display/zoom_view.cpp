#include "display/zoom_view.h"

#include "core/app.h"
#include "core/data_buffer.h"
#include "display/render.h"
#include "display/screen_geometry.h"
#include "display/status_blocks.h"
#include "display/view_moves.h"
#include "display/zoom_in.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr int SMOOTHING_STATUS_ROW = 7;

struct ZoomKey {
    char key; // upper case
    int direction;
};

// These keys move the outline by 5; the arrows move it by 1.
constexpr ZoomKey ZOOM_MOVES[] = {
    {'8', MoveUp},   {'I', MoveUp},   {'2', MoveDown},  {'M', MoveDown},
    {'4', MoveLeft}, {'J', MoveLeft}, {'6', MoveRight}, {'K', MoveRight},
};
constexpr int ZOOM_KEY_STEP = 5;

void draw_current_box() { draw_zoom_box(app.zoom_origin_x, app.zoom_origin_line); }

void show_image_again() {
    render_image();
    draw_smoothing_status(SMOOTHING_STATUS_ROW, 1);
}

void enlarge_selection() {
    zoom_in(app.zoom_origin_x, app.zoom_origin_line);
    data_buffer.zoomed = 1;
    data_buffer.focal_length *= static_cast<float>(ZOOM_FACTOR);
    show_image_again();
}

void handle_character(int key) {
    const int upper = std::toupper(key);
    for (const ZoomKey& k : ZOOM_MOVES) {
        if (upper == k.key) {
            move_zoom_box(k.direction, ZOOM_KEY_STEP);
            return;
        }
    }
    con_bell();
}

} // namespace

void draw_zoom_box(int x, int line) {
    const ScreenGeometry& g = screen_geometry;
    const int width = ZOOM_REGION_PIXELS * g.x_scale - 1;
    const int height = ZOOM_REGION_LINES * g.y_scale - 1;
    gr_set_write_mode(GR_XOR_PUT);
    gr_move_to(x * g.x_scale + g.image_left, line * g.y_scale + g.image_top);
    gr_line_rel(width, 0);
    gr_line_rel(0, height);
    gr_line_rel(-width, 0);
    gr_line_rel(0, -height);
    gr_set_write_mode(GR_COPY_PUT);
}

void move_zoom_box(int direction, int step) {
    int x = app.zoom_origin_x;
    int line = app.zoom_origin_line;
    switch (direction) {
    case MoveUp: line = std::max(line - step, 0); break;
    case MoveDown:
        line += step;
        if (line + ZOOM_REGION_LINES > IMAGE_LINES) {
            line = ZOOM_LAST_LINE;
        }
        break;
    case MoveLeft: x = std::max(x - step, 0); break;
    case MoveRight:
        x += step;
        if (x + ZOOM_REGION_PIXELS > IMAGE_WIDTH) {
            x = ZOOM_LAST_PIXEL;
        }
        break;
    default: return;
    }
    if (x == app.zoom_origin_x && line == app.zoom_origin_line) {
        return;
    }
    draw_current_box();
    app.zoom_origin_x = static_cast<int16_t>(x);
    app.zoom_origin_line = static_cast<int16_t>(line);
    draw_current_box();
}

int zoom_select_begin() {
    if (zoom_save_buffer != nullptr) {
        if (data_buffer.zoomed != 0) {
            data_buffer.zoomed = 0;
            std::memcpy(ImageBuffer, zoom_save_buffer, IMAGE_PIXELS);
            data_buffer.focal_length /= static_cast<float>(ZOOM_FACTOR);
            show_image_again();
            return 0;
        }
        std::memcpy(zoom_save_buffer, ImageBuffer, IMAGE_PIXELS);
    } else {
        data_buffer.modified = 1;
    }
    draw_current_box();
    return 1;
}

int zoom_select_poll() {
    if (!kbd_hit()) {
        return 0;
    }
    const int key = kbd_read();
    if (key == 0) {
        const ViewMove move = arrow_move(kbd_read());
        if (move.step != 0) {
            move_zoom_box(move.direction, move.step);
        } else {
            con_bell();
        }
        return 0;
    }
    switch (key) {
    case KEY_ENTER: enlarge_selection(); return 1;
    case KEY_ESC: draw_current_box(); return 1;
    default: handle_character(key); return 0;
    }
}
