#include "camera/relays.h"

#include "camera/camera_command.h"
#include "camera/packet.h"
#include "camera/reply_readers.h"
#include "platform/clock.h"

namespace {

bool closure_pending = false;

// The closure (or signal) being started: when it was first sent, how long the camera keeps
// it, and which register shows it running.
struct StartSent {
    uint64_t first_sent_us = 0;
    uint64_t length_us = 0;
    bool signal = false;
};

StartSent start_sent = {};

// The camera times a closure in hundredths of a second: one it has started may end up to
// this much sooner than the program's clock says.
constexpr uint64_t CAMERA_TIMING_SLACK_US = 10000;
constexpr uint64_t US_PER_HUNDREDTH = 10000;

// Before the start is sent again: has the camera acted on an earlier send?
SetReadBack read_back_start() {
    const int query = start_sent.signal ? QUERY_PEAK_SEARCH : QUERY_RELAYS;
    if (send_packet(query, nullptr) != CAMERA_NO_ERROR) {
        return SetReadBack::NoAnswer;
    }
    const bool running =
        start_sent.signal ? last_reply_byte != 0 : relay_reads_closed(last_reply_byte);
    if (running) {
        return SetReadBack::DoNotRepeat;
    }
    // Open. A closure that the camera had started runs until its time has passed since the
    // first send; later, open does not tell whether it has run already, and it is not
    // started again, so that no pulse is longer than asked.
    const uint64_t elapsed_us = plat_now_us() - start_sent.first_sent_us;
    return elapsed_us + CAMERA_TIMING_SLACK_US < start_sent.length_us ? SetReadBack::SendAgain
                                                                      : SetReadBack::DoNotRepeat;
}

CameraError start_closure(int type, uint8_t value, int hundredths, bool signal) {
    // Pending from the moment it is sent: the camera may have acted on it even when its
    // acknowledge was lost.
    closure_pending = true;
    start_sent = {.first_sent_us = plat_now_us(),
                  .length_us =
                      static_cast<uint64_t>(hundredths > 0 ? hundredths : 0) * US_PER_HUNDREDTH,
                  .signal = signal};
    uint8_t data[1] = {value};
    return camera_command(type, data, read_back_start);
}

CameraError set_one_byte(int type, uint8_t value) {
    uint8_t data[1] = {value};
    return camera_command(type, data);
}

} // namespace

CameraError close_relay(const RelayClosure& closure) {
    uint8_t value = static_cast<uint8_t>(RELAY_BASE + (closure.relay & 0x03));
    if (closure.antiblooming) {
        value |= RELAY_ANTIBLOOMING;
    }
    return start_closure(SET_RELAYS, value, closure.hundredths, false);
}

CameraError start_lost_star_signal(int hundredths) {
    return start_closure(SET_PEAK_SEARCH, PEAK_LOST_STAR_SIGNAL, hundredths, true);
}

CameraError cancel_relay_closure() { return set_one_byte(SET_PEAK_SEARCH, PEAK_CANCEL); }

RegisterRead query_relays() {
    const CameraError result = camera_command(QUERY_RELAYS);
    return {result, last_reply_byte};
}

RegisterRead query_peak_register() {
    const CameraError result = camera_command(QUERY_PEAK_SEARCH);
    return {result, last_reply_byte};
}

bool relay_reads_closed(uint8_t relay_register) { return (relay_register & RELAY_CLOSED) != 0; }

bool relay_closure_pending() { return closure_pending; }

void relay_closure_ended() { closure_pending = false; }

void release_relays() {
    if (!closure_pending) {
        return;
    }
    uint8_t data[1] = {PEAK_CANCEL};
    if (send_packet(SET_PEAK_SEARCH, data) == CAMERA_NO_ERROR) {
        closure_pending = false;
    }
}
