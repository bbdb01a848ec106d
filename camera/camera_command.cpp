#include "camera/camera_command.h"

#include "camera/link_setup.h"
#include "camera/packet.h"
#include "camera/reply_readers.h"
#include "camera/serial_port.h"
#include "core/timing.h"

#include <cstring>

namespace {

constexpr uint32_t RECOVERY_PAUSE_TICKS = 2;

// One exchange of the packet in `packet`: clear the ring (and the line errors), send,
// read the reply.
CameraError exchange(int type, int attempt, uint8_t* data) {
    rx_clear();
    send_bytes(packet.bytes, static_cast<size_t>(packet.count), attempt > 0 ? 1 : 0);
    return read_reply(type, packet.bytes[0], data);
}

// Before a set is sent again: true when the check (if any) lets it go; otherwise result is
// what the set ends with, success when the camera has acted on it, else as it was.
bool send_again(SetReadBackCheck check, CameraError& result) {
    if (check == nullptr) {
        return true;
    }
    const SetReadBack found = check();
    if (found == SetReadBack::DoNotRepeat) {
        result = CAMERA_NO_ERROR;
    }
    return found == SetReadBack::SendAgain;
}

// Up to count exchanges of the packet built, until one succeeds; the last result. With a
// check, each repeat is asked for by the read-back first.
CameraError exchange_attempts(int type, int count, uint8_t* data, SetReadBackCheck check) {
    CameraError result = CAMERA_TIME_OUT;
    for (int attempt = 0; attempt < count; ++attempt) {
        if (attempt > 0 && check != nullptr) {
            if (!send_again(check, result)) {
                return result;
            }
            build_packet(type, data); // the read-back used the packet buffer
        }
        result = exchange(type, attempt, data);
        if (result == CAMERA_NO_ERROR) {
            break;
        }
    }
    return result;
}

CameraError send_checked(int type, uint8_t* data, SetReadBackCheck check) {
    build_packet(type, data);
    CameraError result = exchange_attempts(type, PACKET_ATTEMPTS, data, check);
    if (result == CAMERA_TIME_OUT) {
        const CameraError line_error = line_error_code();
        if (line_error != CAMERA_NO_ERROR) {
            result = line_error;
        }
    }
    return result;
}

} // namespace

CameraError read_reply(int type, uint8_t first_byte, uint8_t* data) {
    if (type < 0 || type > PACKET_TYPE_LAST) {
        return CAMERA_UNKNOWN_COMMAND;
    }
    if (type == LINE_REQUEST) {
        return read_line_reply(static_cast<uint8_t>(first_byte - LINE_REQUEST_BASE));
    }
    if (type % 2 == 1) {
        return read_ack();
    }
    if (type == QUERY_EXPOSURE_TIME) {
        return read_data_reply(2, data);
    }
    if (type == QUERY_REGISTER) {
        return read_data_reply(packet.kept_n, data);
    }
    return read_data_reply(1, &last_reply_byte);
}

CameraError send_packet(int type, uint8_t* data) { return send_checked(type, data, nullptr); }

CameraError ping_camera(int count) {
    build_packet(QUERY_PING, nullptr);
    return exchange_attempts(QUERY_PING, count, nullptr, nullptr);
}

CameraError recover_link(bool current_rate_first) {
    CameraError result = CAMERA_TIME_OUT;
    if (current_rate_first) {
        result = send_packet(QUERY_PING, nullptr);
        if (result == CAMERA_NO_ERROR) {
            return result;
        }
    }
    for (int16_t code = RATE_57600; code <= RATE_1200; ++code) {
        wait_ticks(RECOVERY_PAUSE_TICKS);
        camera_link.actual_rate = code;
        open_camera_port();
        result = send_packet(QUERY_PING, nullptr);
        if (result == CAMERA_NO_ERROR || result == CAMERA_USER_ABORT) {
            break;
        }
    }
    return result;
}

CameraError camera_command(int type, uint8_t* data, SetReadBackCheck check) {
    // The reply to a register query lands in the buffer that holds its N and register, so
    // a failed attempt may have overwritten them. The packet sent again after a recovery is
    // built from the request as the caller gave it, not from what a damaged reply left.
    uint8_t request[2] = {};
    const bool reply_overwrites_request = type == QUERY_REGISTER && data != nullptr;
    if (reply_overwrites_request) {
        std::memcpy(request, data, sizeof request);
    }
    CameraError result = send_checked(type, data, check);
    if (result != CAMERA_NO_ERROR && camera_link.desired_rate == RATE_AUTOMATIC) {
        CameraError failure = result;
        const int16_t rate_before = camera_link.actual_rate;
        result = recover_link();
        if (result == CAMERA_NO_ERROR && !send_again(check, failure)) {
            return failure;
        }
        if (result == CAMERA_NO_ERROR) {
            if (reply_overwrites_request) {
                std::memcpy(data, request, sizeof request);
            }
            result = send_checked(type, data, check);
            if (camera_link.actual_rate != rate_before) {
                raise_rate_after_recovery();
            }
        }
    }
    return result;
}
