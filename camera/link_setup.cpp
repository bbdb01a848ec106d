#include "camera/link_setup.h"

#include "camera/camera_command.h"
#include "camera/camera_host.h"
#include "camera/camera_registers.h"
#include "camera/packet.h"
#include "camera/serial_port.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int RATE_TRIES = 4;
constexpr int PING_ATTEMPTS = 4;

constexpr const char* NO_CAMERA_TEXT =
    "No camera could be found.  Please make sure it is connected to the correct COM port.";
constexpr const char* SWITCH_FAILED_TEXT =
    "Wasn't able to switch the camera to the desired baud rate.";
// The reply delay measurement: a few pings, of which the quickest counts (a busy host makes
// some replies late, an adapter's timer every one). They follow a first ping that is not
// timed: an adapter's timer runs on its own while the line is quiet, so the first reply
// after a pause may come just as it runs out, and only those that follow a reply at once
// wait for nearly its whole period. A ping's reply is 0x02, the length 1, the byte and the
// checksum.
constexpr int DELAY_PINGS = 3;
constexpr int PING_REPLY_BYTES = 4;
constexpr int64_t BITS_PER_BYTE = 11; // start, 8 data, parity, stop
// An adapter's latency timer adds milliseconds to each reply; the host's own scheduling
// adds well under one.
constexpr int64_t REPORTED_DELAY_US = 5000;

constexpr const char* ESTABLISHING_TEXT =
    "Establishing communications link to camera. This may take a few seconds...";

// The Alert of a camera not found, with the reason when its port cannot be used.
void alert_no_camera() { camera_alert(with_camera_port_failure(NO_CAMERA_TEXT).c_str()); }

CameraError negotiate_fastest_rate() {
    if (camera_link.actual_rate == RATE_57600) {
        return CAMERA_NO_ERROR;
    }
    CameraError result = CAMERA_NO_ERROR;
    for (int16_t code = RATE_57600; code <= RATE_1200; ++code) {
        for (int attempt = 0; attempt < RATE_TRIES; ++attempt) {
            result = set_camera_rate(code);
            if (result == CAMERA_NO_ERROR) {
                return result;
            }
            // Bring the two sides back to one rate before the next try.
            recover_link();
        }
    }
    alert_no_camera();
    return result;
}

} // namespace

uint8_t camera_rate_byte(int16_t code) {
    switch (code) {
    case RATE_57600: return 0xFF;
    case RATE_19200: return 0xFD;
    case RATE_9600: return 0xFA;
    default: return 0xD0;
    }
}

CameraError set_camera_rate(int16_t code) {
    uint8_t data[1] = {camera_rate_byte(code)};
    // The camera acknowledges at the old rate and then changes.
    CameraError result = camera_command(SET_LINK_RATE, data);
    if (result == CAMERA_NO_ERROR) {
        camera_link.actual_rate = code;
        open_camera_port();
        result = ping_camera(PING_ATTEMPTS);
    }
    return result;
}

void show_link_rate() {
    char text[64];
    std::snprintf(text, sizeof text, "Communicating with camera at %ld baud.",
                  static_cast<long>(baud_for_rate_code(camera_link.actual_rate)));
    camera_status(text);
}

CameraError negotiate_link(int16_t desired) {
    CameraError result = ping_camera(PING_ATTEMPTS);
    if (result != CAMERA_NO_ERROR) {
        result = recover_link();
        if (result != CAMERA_NO_ERROR) {
            alert_no_camera();
            return result;
        }
    }
    if (desired == RATE_AUTOMATIC) {
        return negotiate_fastest_rate();
    }
    result = set_camera_rate(desired);
    if (result != CAMERA_NO_ERROR) {
        camera_alert(SWITCH_FAILED_TEXT);
    }
    return result;
}

int64_t reply_delay_us() {
    const int64_t baud = baud_for_rate_code(camera_link.actual_rate);
    const int64_t request_bytes = build_packet(QUERY_PING, nullptr);
    const int64_t wire_us = (request_bytes + PING_REPLY_BYTES) * BITS_PER_BYTE * 1000000 / baud;
    int64_t least_us = -1;
    ping_camera(1);
    for (int i = 0; i < DELAY_PINGS; ++i) {
        const uint64_t start_us = plat_now_us();
        if (ping_camera(1) != CAMERA_NO_ERROR) {
            continue;
        }
        const int64_t took_us = static_cast<int64_t>(plat_now_us() - start_us);
        const int64_t delay_us = std::max<int64_t>(took_us - wire_us, 0);
        least_us = least_us < 0 ? delay_us : std::min(least_us, delay_us);
    }
    return least_us;
}

void report_reply_delay() {
    const int64_t delay_us = reply_delay_us();
    if (delay_us < REPORTED_DELAY_US) {
        return;
    }
    char text[96];
    std::snprintf(text, sizeof text,
                  "The serial adapter adds about %lld ms to each reply; see the README.",
                  static_cast<long long>((delay_us + 500) / 1000));
    camera_status(text);
}

void establish_link(const CameraOptions& options) {
    camera_progress_open(ESTABLISHING_TEXT);
    const CameraError result = negotiate_link(camera_link.desired_rate);
    camera_progress_close(0);
    if (result == CAMERA_NO_ERROR) {
        show_link_rate();
        send_control_word({.options = options});
        report_reply_delay();
    }
}
