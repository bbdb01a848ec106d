#include "app/guide_server_glue.h"

#include "app/autotrack_view.h"
#include "app/program_camera.h"
#include "camera/camera_error.h"
#include "camera/serial_port.h"
#include "core/app.h"
#include "core/camera_options.h"
#include "core/data_buffer.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "core/track_box.h"
#include "display/graphics_mode.h"
#include "display/screen_geometry.h"
#include "focus/focus_cycle.h"
#include "focus/focus_geometry.h"
#include "focus/focus_screen.h"
#include "textui/message_box.h"
#include "textui/status_messages.h"
#include "tracking/guiding_engine.h"
#include "tracking/relay_pulse.h"
#include "tracking/track_log.h"
#include "tracking/track_screen.h"
#include "tracking/track_view.h"

#include <cstring>
#include <string>

namespace {

// The picture stamp of the last frame the server's looping left in memory: that image may
// go without a question, any other unsaved one may not.
char server_frame_note[sizeof data_buffer.note] = "";

bool image_may_go() {
    const DataBuffer& d = data_buffer;
    if (d.data_present == 0 || (d.new_data == 0 && d.modified == 0)) {
        return true;
    }
    return std::strcmp(d.note, server_frame_note) == 0 && server_frame_note[0] != '\0';
}

bool server_looping() {
    return app.app_state == Focus && track_state.saved_view.taken != 0 &&
           settings.Focus_frame_mode == FRAME_FULL && focus.focus_state == FocusRunning;
}

void end_focus_screen() {
    const bool guiding = app.app_state == AutoTrack;
    if (guiding) {
        data_buffer.data_present = 0; // as Esc leaves it: the image holds only the box
    }
    leave_graphics();
    track_restore_view();
    if (guiding) {
        close_track_log();
    }
    std::memcpy(server_frame_note, data_buffer.note, sizeof server_frame_note);
}

std::string start_looping() {
    if (server_looping()) {
        return "";
    }
    if (app.app_state == AutoTrack) {
        return "guiding: stop capture first";
    }
    if (app.app_state != Menu) {
        end_focus_screen(); // another view or the user's own focus mode
    }
    if (!image_may_go()) {
        return "the image in memory has not been saved: save it (Image I/O) first";
    }
    track_save_view();
    settings.Focus_frame_mode = FRAME_FULL;
    settings.Focus_contrast = 1;
    settings.Focus_delay = UPDATE_AUTOMATIC;
    focus.focus_state = FocusRunning;
    if (focus_begin() == 0) {
        track_restore_view();
        return "the focus screen could not be shown";
    }
    return "";
}

std::string start_guiding(double x, double y) {
    if (!server_looping()) {
        return "not looping";
    }
    if (settings.Mode != TRACK_MODE_FIXED) {
        settings.Mode = TRACK_MODE_FIXED;
        post_status_message("Guide server: Tracking Mode set to Fixed");
    }
    settings.Focus_frame_mode = FRAME_AUTOTRACK;
    settings.Track_pixel_start =
        centred_box_origin(x, TRACK_BOX_CENTRE_COLUMN, TRACK_BOX_PIXEL_MAX);
    settings.Track_line_start = centred_box_origin(y, TRACK_BOX_CENTRE_ROW, TRACK_BOX_LINE_MAX);
    if (start_program_run() == 0) {
        settings.Focus_frame_mode = FRAME_FULL;
        return "no star in the guide box";
    }
    // As Enter on the placed box: the focus cycle reads the box from now on.
    focus.focus_state = FocusAutoTrackLocated;
    focus_frame_geometry();
    set_display_options(VIEW_FOCUS);
    clear_image_area();
    focus.focus_cycle_step = CycleAnnounce;
    begin_autotrack();
    return "";
}

void stop_capture() {
    if (app.app_state == AutoTrack || app.app_state == Focus) {
        end_focus_screen();
    }
}

void set_paused(bool paused) {
    const bool guiding = app.app_state == AutoTrack;
    if ((focus.focus_paused != 0) == paused) {
        return;
    }
    if (paused) {
        focus.saved_focus_message = focus.focus_message;
    }
    focus.focus_paused = paused ? 1 : 0;
    focus.focus_message = paused ? (guiding ? AUTOTRACK_PAUSED : FOCUS_PAUSED)
                                 : (guiding ? "" : focus.saved_focus_message);
    app.status_line_dirty = 1;
}

std::string guide_pulse(int relay, int milliseconds) {
    const CameraError r = pulse_relay({.relay = static_cast<RelayIndex>(relay),
                                       .hundredths = (milliseconds + 5) / 10,
                                       .antiblooming = camera_options.antiblooming != 0});
    return r == CAMERA_NO_ERROR ? "" : camera_error_text(r);
}

std::string connect_camera() {
    open_camera_port();
    if (!camera_port_open()) {
        return "the camera's port does not open";
    }
    establish_program_link();
    return "";
}

void end_program() { app.quit_requested = 1; }

} // namespace

const GuideServerProgram PROGRAM_GUIDE_SERVER = {
    .start_looping = start_looping,
    .stop_capture = stop_capture,
    .start_guiding = start_guiding,
    .calibrate = guide_server_calibration_step,
    .set_paused = set_paused,
    .guide_pulse = guide_pulse,
    .connect_camera = connect_camera,
    .shutdown = end_program,
    .show = post_status_message,
};

void start_program_guide_server() {
    if (!guide_server_options.enabled) {
        return;
    }
    std::string error;
    if (!guide_server_start(error)) {
        show_alert(("The guide server could not start: " + error + ".").c_str());
        return;
    }
    const std::string listening = "Guide server on " + guide_server_options.address + ":" +
                                  std::to_string(guide_server_port());
    post_status_message(listening.c_str());
}
