#include "camera/camera_error.h"

#include "camera/camera_host.h"

#include <cstdio>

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
    char text[128];
    std::snprintf(text, sizeof text, "The following error occurred in talking to the camera:\n%s",
                  camera_error_text(code));
    camera_error_message(text);
}
