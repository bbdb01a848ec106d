// The passes of the crosshair and zoom selection views: each polls its view and, when the
// view ends, goes back to the image display with its legend and status blocks.
#include "app/features.h"

#include "display/crosshair_view.h"
#include "display/status_blocks.h"
#include "display/zoom_view.h"
#include "platform/keyboard.h"

namespace {

// How long an idle view sleeps between passes; a key ends the sleep at once.
constexpr uint32_t VIEW_IDLE_MS = 200;
constexpr int CONTRAST_STATUS_ROW = 3;
constexpr int SMOOTHING_STATUS_ROW = 7;

void back_to_display() {
    app.app_state = Display;
    draw_key_legend(Display);
}

} // namespace

void crosshair_view_pass() {
    if (crosshair_poll() == 1) {
        back_to_display();
        draw_contrast_status(CONTRAST_STATUS_ROW, 1);
        draw_smoothing_status(SMOOTHING_STATUS_ROW, 1);
        return;
    }
    // Until a key comes, or the readouts held back while the cross moved are due.
    kbd_wait(crosshair_wait_ms(VIEW_IDLE_MS));
}

void zoom_view_pass() {
    if (zoom_select_poll() == 1) {
        back_to_display();
        return;
    }
    kbd_wait(VIEW_IDLE_MS);
}
