#include "app/imaging_views.h"

#include "core/app.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "display/graphics_mode.h"
#include "focus/focus_cycle.h"
#include "focus/focus_guiding.h"
#include "focus/focus_keys.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

#include <algorithm>

namespace {

// How long a paused or locating focus view sleeps waiting for a key.
constexpr uint32_t VIEW_IDLE_MS = 200;
// While the exposure time runs the view sleeps, looking at the keyboard this often.
constexpr uint64_t KEY_LOOK_US = 20000;
constexpr int16_t GUIDE_MODE_SCANNING = 1;

void restore_guiding_view() {
    if (focus_guiding.restore_view != nullptr) {
        focus_guiding.restore_view();
    }
}

// Focus mode ends: back to the menu, or on to guiding once an AutoTrack box is placed. A
// Go whose focus screen went to another frame (f) gives its settings back all the same.
void end_focus_mode() {
    if (settings.Focus_frame_mode != FRAME_AUTOTRACK) {
        leave_graphics();
        restore_guiding_view();
        return;
    }
    if (focus.focus_state != FocusAutoTrackLocated) {
        leave_graphics();
        restore_guiding_view();
        return;
    }
    if (settings.Mode == GUIDE_MODE_SCANNING) {
        leave_graphics();
        if (focus_guiding.run_scanning != nullptr) {
            focus_guiding.run_scanning();
        }
        restore_guiding_view();
    } else if (focus_guiding.begin_autotrack != nullptr) {
        focus_guiding.begin_autotrack();
    } else {
        leave_graphics();
        restore_guiding_view();
    }
}

} // namespace

// Sleeps while the cycle has nothing to do: until a key while paused or locating, until the
// exposure time has run (or a key) while exposing.
void wait_for_focus_cycle(int16_t view) {
    if (app.app_state != view || kbd_hit()) {
        return;
    }
    const FocusIdle idle = focus_idle();
    if (idle.wait == FocusWait::key) {
        kbd_wait(VIEW_IDLE_MS);
    } else if (idle.wait == FocusWait::clock) {
        const uint64_t now = plat_now_us();
        if (idle.wake_us > now) {
            plat_sleep_us(std::min(idle.wake_us - now, KEY_LOOK_US));
        }
    }
}

void focus_view_pass() {
    if (focus_poll_key() == 1) {
        end_focus_mode();
        return;
    }
    if (focus_step() != 0) {
        restore_guiding_view();
        return;
    }
    if (app.status_line_dirty != 0) {
        draw_status_line();
        app.status_line_dirty = 0;
    }
    wait_for_focus_cycle(Focus);
}
