#include "core/app.h"

#include "app/imaging_views.h"
#include "core/timing.h"
#include "platform/keyboard.h"
#include "textui/main_menu.h"

namespace {

// How long an idle menu sleeps between passes; a key ends the sleep at once.
constexpr uint32_t MENU_IDLE_MS = 200;

} // namespace

void run_main_loop_pass() {
    switch (app.app_state) {
    case Menu:
        fix_date_rollover();
        poll_main_menu();
        if (app.quit_requested == 0 && app.app_state == Menu) {
            kbd_wait(MENU_IDLE_MS);
        }
        break;
    case Display: display_view_pass(); break;
    case Focus: focus_view_pass(); break;
    default: break;
    }
}
