#include "focus/focus_telescope.h"

#include "camera/camera_command.h"
#include "camera/camera_options.h"
#include "camera/camera_registers.h"
#include "camera/packet.h"
#include "camera/reply_readers.h"
#include "core/focus_state.h"
#include "core/timing.h"
#include "focus/focus_geometry.h"

namespace {

// The relay reads back with this bit set while it is closed.
constexpr uint8_t RELAY_CLOSED_BIT = 0x04;
constexpr uint32_t RELAY_WAIT_TICKS = 18;

} // namespace

int nudge_relay_byte(int direction, int antiblooming) {
    return RELAY_CLOSE + (antiblooming == 1 ? RELAY_ANTIBLOOMING : 0) + direction;
}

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
    uint8_t relay[1] = {static_cast<uint8_t>(nudge_relay_byte(direction, camera_antiblooming))};
    result = camera_command(SET_RELAYS, relay);
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    const uint32_t start = tick_count();
    do {
        if (tick_count() - start > RELAY_WAIT_TICKS) {
            return CAMERA_COMMAND_TIMEOUT;
        }
        result = camera_command(QUERY_RELAYS);
    } while (result == CAMERA_NO_ERROR && (last_reply_byte & RELAY_CLOSED_BIT) != 0);
    return result;
}
