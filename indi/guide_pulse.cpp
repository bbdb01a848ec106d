/*
 * Sends one guide pulse: its length goes to the camera as the exposure time, a register write
 * closes the relay, and the code sleeps through the expected time before polling until the relay
 * reads open. The length must be set first, because the relay write carries only the relay number
 * and flags.
 */
#include "indi/guide_pulse.h"

#include "camera/camera_command.h"
#include "camera/camera_options.h"
#include "camera/camera_registers.h"
#include "camera/packet.h"
#include "camera/reply_readers.h"
#include "core/timing.h"
#include "platform/clock.h"

namespace {

constexpr uint8_t RELAY_CLOSE = 0x04; // written with the relay number; read: a relay is closed
constexpr uint8_t RELAY_ANTIBLOOMING = 0x40;
constexpr uint8_t PEAK_CANCEL = 6; // ends a relay closure
constexpr uint32_t PULSE_MARGIN_TICKS = 3;
constexpr uint32_t RELAY_OPEN_LIMIT_TICKS = 18;
constexpr uint64_t TICK_SLEEP_US = 1000000 * TICK_DIVISOR / TICK_CLOCK_HZ;

CameraError write_one(int type, uint8_t value) {
    uint8_t data[1] = {value};
    return camera_command(type, data);
}

// Esc during the pulse: the camera is told to open the relay; true once it confirms.
bool cancelled_in_camera() {
    if (escape_pending() == 0) {
        return false;
    }
    // The query runs only if the cancel was accepted, and last_reply_byte then holds its answer. A
    // failed step gives false, so the pulse wait goes on.
    return write_one(SET_PEAK_SEARCH, PEAK_CANCEL) == CAMERA_NO_ERROR &&
           camera_command(QUERY_PEAK_SEARCH) == CAMERA_NO_ERROR && last_reply_byte == 0;
}

CameraError wait_for_relay_open() {
    const uint32_t start = tick_count();
    for (;;) {
        const CameraError r = camera_command(QUERY_RELAYS);
        if (r != CAMERA_NO_ERROR) {
            return r;
        }
        if ((last_reply_byte & RELAY_CLOSE) == 0) {
            return CAMERA_NO_ERROR;
        }
        // The unsigned difference stays right when the tick counter wraps.
        if (tick_count() - start > RELAY_OPEN_LIMIT_TICKS) {
            return CAMERA_COMMAND_TIMEOUT;
        }
    }
}

} // namespace

CameraError guide_pulse(int relay, uint16_t hundredths) {
    if (hundredths == 0) {
        return CAMERA_NO_ERROR;
    }
    CameraError r = set_exposure_time(hundredths);
    if (r != CAMERA_NO_ERROR) {
        return r;
    }
    // The relay number fills the two bits below RELAY_CLOSE: relay 2 gives 0x06, or 0x46 with
    // antiblooming on.
    const uint8_t value = static_cast<uint8_t>(RELAY_CLOSE + relay +
                                               (camera_antiblooming == 1 ? RELAY_ANTIBLOOMING : 0));
    r = write_one(SET_RELAYS, value);
    if (r != CAMERA_NO_ERROR) {
        return r;
    }
    const uint32_t start = tick_count();
    // For 50 hundredths this is 50 * 19 / 100 = 9, plus 3, so 12 ticks.
    const uint32_t wait = static_cast<uint32_t>(hundredths) * 19 / 100 + PULSE_MARGIN_TICKS;
    while (tick_count() - start <= wait) {
        if (cancelled_in_camera()) {
            return CAMERA_USER_ABORT;
        }
        plat_sleep_us(TICK_SLEEP_US);
    }
    r = wait_for_relay_open();
    // A pending Esc outranks the polling result, even a success or a timeout.
    if (escape_pending() != 0) {
        r = CAMERA_USER_ABORT;
    }
    return r;
}
