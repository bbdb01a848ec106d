#include "camera/relays.h"

#include "camera/camera_command.h"
#include "camera/camera_options.h"
#include "camera/packet.h"
#include "camera/reply_readers.h"

namespace {

bool closure_pending = false;

CameraError set_one_byte(int type, uint8_t value) {
    uint8_t data[1] = {value};
    return camera_command(type, data);
}

} // namespace

CameraError close_relay(int relay) {
    uint8_t value = static_cast<uint8_t>(RELAY_BASE + (relay & 0x03));
    if (camera_antiblooming != 0) {
        value |= RELAY_ANTIBLOOMING;
    }
    // Pending from the moment it is sent: the camera may have acted on it even when its
    // acknowledge was lost.
    closure_pending = true;
    return set_one_byte(SET_RELAYS, value);
}

CameraError start_lost_star_signal() {
    closure_pending = true;
    return set_one_byte(SET_PEAK_SEARCH, PEAK_LOST_STAR_SIGNAL);
}

CameraError cancel_relay_closure() { return set_one_byte(SET_PEAK_SEARCH, PEAK_CANCEL); }

CameraError query_relays() { return camera_command(QUERY_RELAYS); }

CameraError query_peak_register() { return camera_command(QUERY_PEAK_SEARCH); }

bool relay_reads_closed() { return (last_reply_byte & RELAY_CLOSED) != 0; }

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
