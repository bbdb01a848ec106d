// What the driver asks of the camera, each a sequence of the program's own camera operations:
// finding the camera and setting up the link, taking a frame and bringing it in, closing a
// relay for a guide pulse. All run on the camera thread; errors are the program's camera
// error codes.
#pragma once

#include "camera/camera_error.h"
#include "core/camera_options.h"
#include "core/data_buffer.h"
#include "indi/camera_window.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Where the camera code's messages (its alerts, errors and status lines) go: the function
// runs on INDI's thread, with error true for alerts and errors.
void set_camera_message_sink(void (*sink)(const std::string& text, bool error));

struct LinkRequest {
    std::string port;         // the device path
    int16_t desired_rate = 0; // rate code 0 (automatic) to 4, as the PC Setup offers them
    CameraOptions options = CAMERA_OPTIONS_DEFAULTS; // for the control word sent once linked
};

struct LinkResult {
    CameraError error = CAMERA_NO_ERROR;
    bool port_opened = false;
    // Why the port did not open, with the fix for the common causes ("Device or resource
    // busy; another program holds it").
    std::string port_failure;
    int16_t actual_rate = 0; // the rate code the camera answers at
};

// Opens the port and finds the camera at the desired rate (or the fastest that works), as the
// program's start-up does; on success sends the control word. A failure closes the port.
LinkResult open_camera_link(const LinkRequest& request);
void close_camera_link();

struct FrameRequest {
    uint16_t hundredths = 100;
    bool dark = false;
    CameraWindow window;
    CameraOptions options = CAMERA_OPTIONS_DEFAULTS; // as the Camera Setup sets them
};

struct FrameResult {
    CameraError error = CAMERA_NO_ERROR;
    int width = 0;
    int lines = 0;
    std::vector<uint8_t> pixels; // line by line in readout order, the window's top line first
    DataBuffer record;           // exposure time, picture stamp, response
    // When the camera acknowledged the exposure's start.
    std::chrono::system_clock::time_point started;
};

// One exposure (light or dark, binned by the camera's low-resolution step when the window
// asks for it), then the window downloaded line by line. Esc (the job's cancel) gives -1
// without a message: the one who cancelled knows. Any other failure is reported as the
// program reports a failed grab.
FrameResult take_frame(const FrameRequest& request);

// One guide pulse on relay 0-3, with the program's relay timing: the camera times it, and
// the relay reads open again before this returns (Esc, the job's cancel, opens it at once).
// The relay register carries the anti-blooming option. A failure is reported.
CameraError guide_relay(int relay, uint16_t hundredths, bool antiblooming);
