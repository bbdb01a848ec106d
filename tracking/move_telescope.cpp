#include "tracking/move_telescope.h"

#include "camera/camera_error.h"
#include "core/camera_options.h"
#include "core/settings.h"
#include "core/timing.h"
#include "core/track_box.h"
#include "platform/keyboard.h"
#include "textui/forms.h"
#include "textui/message_box.h"
#include "textui/status_messages.h"
#include "tracking/relay_pulse.h"
#include "tracking/tracking_menu.h"

#include <cstdio>

int32_t move_cycles = 1;

namespace {

// The pause before each move, about half a second.
constexpr uint32_t MOVE_PAUSE_TICKS = 9;

const char* const RELAY_NAMES[] = {"X+", "X-", "Y+", "Y-"};

const FieldLayout MOVE_LAYOUT[] = {
    {2, 1, choice_field, "Relay to activate", 'R', 0, 0},
    {2, 2, float_field, "Time", 'T', 0, 5},
    {2, 3, long_field, "No. Cycles", 'N', 0, 2},
};

CameraError run_moves() {
    CameraError r = CAMERA_NO_ERROR;
    for (int32_t i = 0; i < move_cycles && r == CAMERA_NO_ERROR; ++i) {
        wait_ticks(MOVE_PAUSE_TICKS);
        r = pulse_relay({.relay = settings.Move_Dir,
                         .hundredths = settings.Move_Time,
                         .antiblooming = camera_options.antiblooming != 0});
    }
    return r;
}

} // namespace

void move_telescope_dialog() {
    Settings& s = settings;
    set_form_layout(21, 5, 60, 9, "Move Telescope", 0, MOVE_LAYOUT, 3);
    // A relay outside the four (a hand-edited file) is shown, and moved, as X+.
    const int16_t relay = s.Move_Dir >= RelayXPlus && s.Move_Dir <= RelayYMinus ? s.Move_Dir : 0;
    set_choice_field(0, RELAY_NAMES, 4, relay);
    set_float_field(1, s.Move_Time / 100.0f, 0.01f, 15.0f, 2);
    set_long_field(2, move_cycles, 1, 99);
    if (run_form(shared_form) != 1) {
        return;
    }
    s.Move_Dir = get_choice_field(0);
    s.Move_Time = static_cast<int16_t>(nearest_hundredths(get_float_field(1)));
    move_cycles = get_long_field(2);

    char text[96];
    std::snprintf(text, sizeof text,
                  "Activating the %s relay for %0.2lf seconds.\nYou may not be able to ESC "
                  "from this.",
                  RELAY_NAMES[s.Move_Dir], s.Move_Time / 100.0);
    show_info_box(text);
    const CameraError r = run_moves();
    close_info_box(0);
    if (r == CAMERA_NO_ERROR) {
        post_status_message("Move completed OK.");
    } else if (r == CAMERA_USER_ABORT) {
        kbd_read(); // the Esc
        post_status_message("Move Aborted.");
    } else {
        show_camera_error(r);
    }
}
