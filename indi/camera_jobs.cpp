#include "indi/camera_jobs.h"

#include "camera/camera_command.h"
#include "camera/camera_options.h"
#include "camera/camera_registers.h"
#include "camera/camera_steps.h"
#include "camera/download.h"
#include "camera/exposure.h"
#include "camera/link_setup.h"
#include "camera/packet.h"
#include "camera/reply_readers.h"
#include "camera/serial_port.h"
#include "core/app.h"
#include "core/settings.h"
#include "core/timing.h"
#include "focus/focus_state.h"

#include <cstring>

namespace {

// The program's records as its start-up leaves them, for a driver that runs only the camera
// code: defaults, the camera options at their start values, the image buffer.
void prepare_camera_code() {
    static bool prepared = false;
    if (prepared) {
        return;
    }
    prepared = true;
    settings = SETTINGS_DEFAULTS;
    app = APP_DEFAULTS;
    data_buffer = {};
    reset_camera_options();
    static uint8_t image_block[IMAGE_BLOCK_BYTES];
    if (ImageBuffer == nullptr) {
        ImageBuffer = image_block;
    }
    start_date_watch();
}

} // namespace

LinkResult open_camera_link(const LinkRequest& request) {
    prepare_camera_code();
    set_camera_port_device(request.port.c_str());
    settings.Desired_baud_rate = request.desired_rate;
    LinkResult result;
    open_camera_port();
    result.port_opened = camera_port_open();
    if (!result.port_opened) {
        result.error = CAMERA_TIME_OUT;
        return result;
    }
    result.error = negotiate_link(settings.Desired_baud_rate);
    if (result.error != CAMERA_NO_ERROR) {
        close_camera_port();
        return result;
    }
    show_link_rate();
    send_control_word();
    result.actual_rate = settings.Actual_baud_rate;
    return result;
}

void close_camera_link() { close_camera_port(); }

namespace {

// The download reads the window the way focus mode reads its frames: window line n lands at
// image line n from pixel 0, as the camera sends it.
CameraError download_window(const CameraWindow& w) {
    focus = {};
    focus.window_line = static_cast<int16_t>(w.first_line);
    focus.window_lines = static_cast<int16_t>(w.lines);
    focus.window_pixel = static_cast<int16_t>(w.first_pixel);
    focus.window_pixels = static_cast<int16_t>(w.pixels);
    settings.Focus_frame_mode = FRAME_FULL;
    app.focus_active = 1;
    const CameraError result = download_image();
    app.focus_active = 0;
    return result;
}

CameraError expose(const FrameRequest& request) {
    settings.Imaging_time = request.hundredths;
    const int16_t kept_dark_frame = camera_dark_frame;
    camera_dark_frame = request.dark ? 1 : 0;
    CameraError result = take_exposure();
    camera_dark_frame = kept_dark_frame;
    if (result == CAMERA_NO_ERROR && request.window.low_res) {
        result = run_camera_step(STEP_LOW_RESOLUTION);
    }
    return result;
}

} // namespace

FrameResult take_frame(const FrameRequest& request) {
    FrameResult frame;
    if (escape_pending() != 0) {
        frame.error = CAMERA_USER_ABORT;
        return frame;
    }
    settings.Focal_length = request.focal_length_in;
    settings.Area = request.area_sq_in;
    app.focus_active = 0;
    frame.error = expose(request);
    if (frame.error == CAMERA_NO_ERROR) {
        frame.error = download_window(request.window);
    }
    if (frame.error != CAMERA_NO_ERROR) {
        return frame;
    }
    frame.width = request.window.pixels;
    frame.lines = request.window.lines;
    frame.pixels.resize(static_cast<size_t>(frame.width * frame.lines));
    for (int line = 0; line < frame.lines; ++line) {
        std::memcpy(&frame.pixels[static_cast<size_t>(line * frame.width)],
                    ImageBuffer + line * IMAGE_WIDTH, static_cast<size_t>(frame.width));
    }
    frame.record = data_buffer;
    return frame;
}
