/*
 * Collects the camera's replies byte by byte from the serial port, checking them as they arrive.
 * The readers wait through await_reply_byte, copy what they read into reply_log, and ask for the
 * collected line errors only after a reply has passed its own checks. A data or line reply gets a
 * fresh deadline with each byte, so a long one may take far more than 2 ticks in all.
 */
#include "camera/reply_readers.h"

#include "camera/packet.h"
#include "camera/serial_port.h"
#include "core/timing.h"
#include "platform/clock.h"

uint8_t reply_log[REPLY_LOG_BYTES] = {};
uint8_t last_reply_byte = 0;

namespace {

// The signed difference stays right when the tick count wraps. The deadline tick itself is still
// in time: with a deadline of 102, tick 102 gives false and 103 true.
bool passed(uint32_t deadline_ticks) {
    return static_cast<int32_t>(tick_count() - deadline_ticks) > 0;
}

// The time from now until the deadline has passed (the next tick has begun).
uint64_t us_until_passed(uint32_t deadline_ticks) {
    const uint64_t at_us = tick_start_us(static_cast<uint64_t>(deadline_ticks) + 1);
    const uint64_t now_us = plat_now_us();
    return at_us > now_us ? at_us - now_us : 1;
}

CameraError with_line_errors(CameraError result) {
    return result == CAMERA_NO_ERROR ? line_error_code() : result;
}

} // namespace

bool await_reply_byte(uint32_t deadline_ticks, int needed, const SerialFrame* frame) {
    while (rx_available() == 0) {
        if (passed(deadline_ticks)) {
            return false;
        }
        rx_wait(us_until_passed(deadline_ticks), static_cast<size_t>(needed > 1 ? needed : 1),
                frame);
    }
    return true;
}

CameraError read_data_reply(int len, uint8_t* dest) {
    const uint8_t expected_length = static_cast<uint8_t>(len);
    int i = 0;
    int d = 0;
    uint8_t sum = 0;
    uint32_t deadline = tick_count() + REPLY_WAIT_TICKS;
    CameraError result = CAMERA_NO_ERROR;
    for (;;) {
        if (!await_reply_byte(deadline, len + 3 - i)) {
            result = CAMERA_TIME_OUT;
            break;
        }
        const uint8_t c = rx_read();
        reply_log[i++] = c;
        // The last byte is compared before it is added, as the sum covers only what precedes it:
        // 02 01 05 must be followed by 08.
        if (i == len + 3) {
            result = sum == c ? CAMERA_NO_ERROR : CAMERA_BAD_CHECKSUM;
            break;
        }
        sum = static_cast<uint8_t>(sum + c);
        // A wrong kind or length byte starts the reply over from position 0, so stray bytes before
        // it do not enter the sum.
        if ((i == 1 && c != PACKET_QUERY) || (i == 2 && c != expected_length)) {
            i = 0;
            d = 0;
            sum = 0;
        } else if (i >= 3) {
            dest[d++] = c;
        }
        deadline = tick_count() + REPLY_WAIT_TICKS;
    }
    return with_line_errors(result);
}

CameraError read_ack() {
    // Set once, so bytes other than the acknowledge do not lengthen the wait.
    const uint32_t deadline = tick_count() + REPLY_WAIT_TICKS;
    for (;;) {
        if (!await_reply_byte(deadline)) {
            return CAMERA_TIME_OUT;
        }
        const uint8_t c = rx_read();
        reply_log[0] = c;
        if (c == REPLY_ACK) {
            return line_error_code();
        }
    }
}

CameraError read_line_reply(uint8_t line) {
    const uint8_t header = static_cast<uint8_t>(line + LINE_REQUEST_BASE);
    int i = 0;
    int expected_end = 0;
    uint8_t sum = 0;
    uint32_t deadline = tick_count() + REPLY_WAIT_TICKS;
    // Before its length byte a reply needs its header, the length and the checksum; from
    // its start it tells its whole length.
    const SerialFrame frame = {.header = header, .trailer_bytes = 1};
    for (;;) {
        if (!await_reply_byte(deadline, (i < 2 ? 3 : expected_end) - i,
                              i == 0 ? &frame : nullptr)) {
            return CAMERA_TIME_OUT;
        }
        const uint8_t c = rx_read();
        reply_log[i++] = c;
        if (i == 1) {
            if (c == header) {
                sum = c;
            } else {
                i = 0;
                expected_end = 0;
            }
        } else if (i == 2) {
            sum = static_cast<uint8_t>(sum + c);
            // L data bytes, the two before them and the checksum: L = 10 ends at 13, and 255 at
            // 258, the size of reply_log.
            expected_end = c + 3;
        } else if (i == expected_end) {
            if (sum != c) {
                return CAMERA_BAD_CHECKSUM;
            }
            return line_error_code();
        } else {
            sum = static_cast<uint8_t>(sum + c);
        }
        deadline = tick_count() + REPLY_WAIT_TICKS;
    }
}
