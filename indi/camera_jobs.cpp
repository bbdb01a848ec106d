#include "indi/camera_jobs.h"

#include "camera/camera_host.h"
#include "camera/camera_options.h"
#include "camera/camera_registers.h"
#include "camera/camera_steps.h"
#include "camera/download.h"
#include "camera/exposure.h"
#include "camera/link_setup.h"
#include "camera/relays.h"
#include "camera/serial_port.h"
#include "core/app.h"
#include "core/focus_state.h"
#include "core/image_allocator.h"
#include "core/settings.h"
#include "core/timing.h"
#include "indi/camera_thread.h"
#include "tracking/relay_pulse.h"

#include <cstring>

namespace {

void (*message_sink)(const std::string& text, bool error) = nullptr;

// The camera code's messages, handed to INDI's thread. A client's message is one line: the
// program's line breaks become spaces, after a line that does not end its sentence a full
// stop too ("TIME OUT. Port: ...").
void post_message(const char* text, bool error) {
    std::string line;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c != '\n') {
            line += *c;
        } else if (line.empty() || std::strchr(".:!? ", line.back()) != nullptr) {
            line += ' ';
        } else {
            line += ". ";
        }
    }
    if (message_sink != nullptr) {
        driver_thread_post([line, error] { message_sink(line, error); });
    }
}

void alert_message(const char* text) { post_message(text, true); }
void status_message(const char* text) { post_message(text, false); }

// Without a screen: the alerts and errors go to the client, and so does the status list; the
// progress boxes and the image's status line have no counterpart.
constexpr CameraHost DRIVER_CAMERA_HOST = {
    .alert = alert_message,
    .error = alert_message,
    .progress_open = nullptr,
    .progress_print = nullptr,
    .progress_close = nullptr,
    .status = status_message,
    .image_changed = nullptr,
    .colour_cga_screen = nullptr,
};

// The program's records as its start-up leaves them, for a driver that runs only the camera
// code: defaults, the camera options at their start values, the image buffers.
void prepare_camera_code() {
    static bool prepared = false;
    if (prepared) {
        return;
    }
    prepared = true;
    settings = SETTINGS_DEFAULTS;
    app = APP_DEFAULTS;
    data_buffer = {};
    focus = {};
    reset_camera_options();
    allocate_image_buffers();
    start_date_watch();
    camera_host = DRIVER_CAMERA_HOST;
}

} // namespace

void set_camera_message_sink(void (*sink)(const std::string& text, bool error)) {
    message_sink = sink;
}

LinkResult open_camera_link(const LinkRequest& request) {
    prepare_camera_code();
    set_camera_port_device(request.port.c_str(), "DEVICE_PORT");
    settings.Desired_baud_rate = request.desired_rate;
    LinkResult result;
    open_camera_port();
    result.port_opened = camera_port_open();
    if (!result.port_opened) {
        // The camera code reports a failure once, and a Connect tried again must say it too:
        // the reason is the end of the status line ("Port PATH: reason; fix").
        const std::string status =
            port_failure_texts(settings.Com_port, camera_port_path(), camera_port_error()).status;
        result.port_failure = status.substr(status.rfind(": ") + 2);
        result.error = CAMERA_TIME_OUT;
        close_camera_port();
        return result;
    }
    result.error = negotiate_link(settings.Desired_baud_rate);
    if (result.error != CAMERA_NO_ERROR) {
        close_camera_port();
        return result;
    }
    show_link_rate();
    send_control_word();
    report_reply_delay();
    result.actual_rate = settings.Actual_baud_rate;
    return result;
}

void close_camera_link() {
    // As at the program's shutdown: a relay still closed is opened before the port goes.
    release_relays();
    close_camera_port();
}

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
        show_camera_error(frame.error);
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
        show_camera_error(frame.error);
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

CameraError guide_relay(int relay, uint16_t hundredths) {
    // A pulse cancelled before it started (a Disconnect behind it) closes no relay.
    if (escape_pending() != 0) {
        return CAMERA_USER_ABORT;
    }
    // A client's pulse is the time it asks for: no dead time, as in the Move Telescope command.
    const CameraError result = pulse_relay(relay, hundredths, 0);
    if (result != CAMERA_NO_ERROR) {
        show_camera_error(result);
    }
    return result;
}
