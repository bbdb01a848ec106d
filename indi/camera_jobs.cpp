#include "indi/camera_jobs.h"

#include "camera/camera_host.h"
#include "camera/camera_registers.h"
#include "camera/camera_steps.h"
#include "camera/download.h"
#include "camera/exposure.h"
#include "camera/link_setup.h"
#include "camera/relays.h"
#include "camera/serial_port.h"
#include "core/settings.h"
#include "core/timing.h"
#include "indi/camera_thread.h"
#include "tracking/relay_pulse.h"

#include <algorithm>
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
void status_message(const char* text) {
    // The status line of a port that fails: the error that follows says why (the camera
    // code adds the reason to it), so the client would be told twice.
    if (!camera_port_open() &&
        text == port_failure_texts(camera_link.com_port, camera_port_path(), camera_port_error())
                    .status) {
        return;
    }
    post_message(text, false);
}

// Without a screen: the alerts and errors go to the client, and so does the status list; the
// progress boxes have no counterpart.
constexpr CameraHost DRIVER_CAMERA_HOST = {
    .alert = alert_message,
    .error = alert_message,
    .progress_open = nullptr,
    .progress_print = nullptr,
    .progress_close = nullptr,
    .status = status_message,
};

// Once, before the first camera work: the driver's messages, the date the picture stamps
// count from.
void prepare_camera_code() {
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        start_date_watch();
        camera_host = DRIVER_CAMERA_HOST;
    }
}

// A frame's lines into its pixels, line n of the window as row n.
void store_frame_line(void* context, int n, const uint8_t* pixels, int count) {
    FrameResult& frame = *static_cast<FrameResult*>(context);
    if (n < frame.lines) {
        std::memcpy(&frame.pixels[static_cast<size_t>(n * frame.width)], pixels,
                    static_cast<size_t>(std::min(count, frame.width)));
    }
}

void note_start(void* context) {
    *static_cast<std::chrono::system_clock::time_point*>(context) =
        std::chrono::system_clock::now();
}

// The exposure as the program's Grab takes it (status lines, no box), binned afterwards by
// the camera's low-resolution step when the window asks for it; its start noted in the frame.
CameraError expose(const FrameRequest& request, FrameResult& frame) {
    const ExposureRequest exposure = {.hundredths = request.hundredths,
                                      .options = request.options,
                                      .dark_frame = request.dark,
                                      .show_progress = true,
                                      .started = note_start,
                                      .started_context = &frame.started};
    const CameraError result = take_exposure(exposure);
    if (result != CAMERA_NO_ERROR || !request.window.low_res) {
        return result;
    }
    return run_camera_step({.options = request.options}, STEP_LOW_RESOLUTION);
}

// The window, line by line into the frame's pixels, and the frame's record.
CameraError download_frame(const FrameRequest& request, FrameResult& frame) {
    const CameraWindow& w = request.window;
    frame.width = w.pixels;
    frame.lines = w.lines;
    frame.pixels.assign(static_cast<size_t>(frame.width * frame.lines), 0);
    const DownloadResult download = download_image(
        {.whole_frame = false,
         .window = {static_cast<int16_t>(w.first_line), static_cast<int16_t>(w.first_pixel),
                    static_cast<int16_t>(w.lines), static_cast<int16_t>(w.pixels)},
         .show_progress = true,
         .sink = {.context = &frame, .begin = nullptr, .line = store_frame_line}});
    if (download.error != CAMERA_NO_ERROR) {
        return download.error;
    }
    finish_image({.status = download.frame.status,
                  .asked_hundredths = request.hundredths,
                  .cal_factor = SETTINGS_DEFAULTS.Cal_factor,
                  .focal_length = SETTINGS_DEFAULTS.Focal_length,
                  .area = SETTINGS_DEFAULTS.Area},
                 frame.record);
    return CAMERA_NO_ERROR;
}

} // namespace

void set_camera_message_sink(void (*sink)(const std::string& text, bool error)) {
    message_sink = sink;
}

LinkResult open_camera_link(const LinkRequest& request) {
    prepare_camera_code();
    set_camera_port_device(request.port.c_str(), "DEVICE_PORT");
    camera_link.desired_rate = request.desired_rate;
    LinkResult result;
    open_camera_port();
    result.port_opened = camera_port_open();
    if (!result.port_opened) {
        // The camera code reports a failure once, and a Connect tried again must say it too:
        // the reason is the end of the status line ("Port PATH: reason; fix").
        const std::string status =
            port_failure_texts(camera_link.com_port, camera_port_path(), camera_port_error())
                .status;
        result.port_failure = status.substr(status.rfind(": ") + 2);
        result.error = CAMERA_TIME_OUT;
        close_camera_port();
        return result;
    }
    result.error = negotiate_link(request.desired_rate);
    if (result.error != CAMERA_NO_ERROR) {
        close_camera_port();
        return result;
    }
    show_link_rate();
    send_control_word({.options = request.options});
    report_reply_delay();
    result.actual_rate = camera_link.actual_rate;
    return result;
}

void close_camera_link() {
    // As at the program's shutdown: a relay still closed is opened before the port goes.
    release_relays();
    close_camera_port();
}

FrameResult take_frame(const FrameRequest& request) {
    FrameResult frame;
    frame.error = escape_pending() != 0 ? CAMERA_USER_ABORT : expose(request, frame);
    if (frame.error == CAMERA_NO_ERROR) {
        frame.error = download_frame(request, frame);
    }
    if (frame.error != CAMERA_NO_ERROR) {
        if (frame.error != CAMERA_USER_ABORT) {
            show_camera_error(frame.error);
        }
        FrameResult failed; // nothing of a frame that did not come in
        failed.error = frame.error;
        return failed;
    }
    return frame;
}

CameraError guide_relay(int relay, uint16_t hundredths, bool antiblooming) {
    // A pulse cancelled before it started (a Disconnect behind it) closes no relay.
    if (escape_pending() != 0) {
        return CAMERA_USER_ABORT;
    }
    // A client's pulse is the time it asks for: no dead time, as in the Move Telescope command.
    const CameraError result =
        pulse_relay({.relay = relay, .hundredths = hundredths, .antiblooming = antiblooming});
    if (result != CAMERA_NO_ERROR) {
        show_camera_error(result);
    }
    return result;
}
