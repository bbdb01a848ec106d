#include "camera/camera_error.h"

#include "camera/camera_host.h"
#include "camera/serial_port.h"

#include <string>

namespace {

// Indexed by the negated code.
constexpr const char* ERROR_TEXTS[] = {
    "NO ERROR", "USER ABORT",        "PARITY ERROR",  "FRAMING ERROR",
    "TIME OUT", "EXPOSURE TIME OUT", "BAD CHECKSUM",  "UNKNOWN COMMAND",
    "OVER RUN", "COMMAND TIMEOUT",   "UNKNOWN ERROR",
};
constexpr int ERROR_TEXT_COUNT = sizeof ERROR_TEXTS / sizeof ERROR_TEXTS[0];

} // namespace

const char* camera_error_text(CameraError code) {
    const int index = -code;
    if (index < 0 || index >= ERROR_TEXT_COUNT) {
        return ERROR_TEXTS[-CAMERA_UNKNOWN_ERROR];
    }
    return ERROR_TEXTS[index];
}

void show_camera_error(CameraError code) {
    // An error that comes of a port that cannot be used says why.
    const std::string text = with_camera_port_failure(
        std::string("The following error occurred in talking to the camera:\n") +
        camera_error_text(code));
    camera_error_message(text.c_str());
}
