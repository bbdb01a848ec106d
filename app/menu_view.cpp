#include "app/features.h"
#include "app/guide_server_glue.h"

#include "core/timing.h"
#include "platform/keyboard.h"

namespace {

// How long an idle menu sleeps between passes; a key ends the sleep at once.
constexpr uint32_t MENU_IDLE_MS = 200;

} // namespace

void menu_view_pass() {
    if (guide_server_calibration_pass()) {
        return; // the calibration's poll waits on the camera
    }
    fix_date_rollover();
    poll_main_menu();
    if (app.quit_requested == 0 && app.app_state == Menu) {
        kbd_wait(MENU_IDLE_MS);
    }
}
