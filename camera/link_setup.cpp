#include "camera/link_setup.h"

#include "camera/camera_command.h"
#include "camera/camera_host.h"
#include "camera/camera_registers.h"
#include "camera/packet.h"
#include "camera/serial_port.h"

#include <cstdio>
#include <string>

namespace {

constexpr int RATE_TRIES = 4;
constexpr int PING_ATTEMPTS = 4;

constexpr const char* NO_CAMERA_TEXT =
    "No camera could be found.  Please make sure it is connected to the correct COM port.";
constexpr const char* SWITCH_FAILED_TEXT =
    "Wasn't able to switch the camera to the desired baud rate.";
constexpr const char* ESTABLISHING_TEXT =
    "Establishing communications link to camera. This may take a few seconds...";

// The Alert of a camera not found, with the reason when its port cannot be used.
void alert_no_camera() { camera_alert(with_camera_port_failure(NO_CAMERA_TEXT).c_str()); }

// Set while the link's rate is negotiated: the recoveries within do not start another.
bool negotiating = false;

CameraError negotiate_fastest_rate(bool alert_when_none) {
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
    if (alert_when_none) {
        alert_no_camera();
    }
    return result;
}

CameraError negotiate_desired_rate(int16_t desired) {
    // The rate kept from the last session is asked once; when the camera does not answer
    // there (it was switched off and on since), the rates are tried in turn.
    CameraError result = ping_camera(1);
    if (result != CAMERA_NO_ERROR) {
        result = recover_link(false);
        if (result != CAMERA_NO_ERROR) {
            alert_no_camera();
            return result;
        }
    }
    if (desired == RATE_AUTOMATIC) {
        return negotiate_fastest_rate(true);
    }
    result = set_camera_rate(desired);
    if (result != CAMERA_NO_ERROR) {
        camera_alert(SWITCH_FAILED_TEXT);
    }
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
    negotiating = true;
    const CameraError result = negotiate_desired_rate(desired);
    negotiating = false;
    return result;
}

void raise_rate_after_recovery() {
    if (negotiating || camera_link.desired_rate != RATE_AUTOMATIC) {
        return;
    }
    negotiating = true;
    negotiate_fastest_rate(false);
    negotiating = false;
}

void establish_link(const CameraOptions& options) {
    camera_progress_open(ESTABLISHING_TEXT);
    const CameraError result = negotiate_link(camera_link.desired_rate);
    camera_progress_close(0);
    if (result == CAMERA_NO_ERROR) {
        show_link_rate();
        send_control_word({.options = options});
    }
}
