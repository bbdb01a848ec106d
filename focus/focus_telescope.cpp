#include "focus/focus_telescope.h"

#include "camera/camera_registers.h"
#include "camera/relays.h"
#include "core/camera_options.h"
#include "core/focus_state.h"
#include "core/timing.h"
#include "focus/focus_geometry.h"

namespace {

constexpr uint32_t RELAY_WAIT_TICKS = 18;

} // namespace

CameraError focus_move_telescope(int key) {
    if (focus.focus_cycle_step == CycleAwaitExposure) {
        focus.pending_move = 1;
        focus.pending_move_key = key;
        return CAMERA_NO_ERROR;
    }
    focus.pending_move = 0;
    const int direction = direction_of_key(key);
    if (direction < 0) {
        return CAMERA_NO_ERROR;
    }
    CameraError result = set_exposure_time(NUDGE_HUNDREDTHS);
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    result = close_relay({.relay = direction,
                          .hundredths = NUDGE_HUNDREDTHS,
                          .antiblooming = camera_options.antiblooming != 0});
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    const uint32_t start = tick_count();
    RegisterRead relays;
    do {
        if (tick_count() - start > RELAY_WAIT_TICKS) {
            return CAMERA_COMMAND_TIMEOUT;
        }
        relays = query_relays();
    } while (relays.error == CAMERA_NO_ERROR && relay_reads_closed(relays.value));
    if (relays.error == CAMERA_NO_ERROR) {
        relay_closure_ended();
    }
    return relays.error;
}
