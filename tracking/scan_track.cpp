#include "tracking/scan_track.h"

#include "camera/camera_registers.h"
#include "camera/camera_steps.h"
#include "camera/download.h"
#include "core/app.h"
#include "core/camera_options.h"
#include "core/settings.h"
#include "core/timing.h"
#include "core/track_box.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "textui/message_box.h"
#include "textui/status_messages.h"
#include "tracking/guiding_engine.h"
#include "tracking/relay_pulse.h"
#include "tracking/scan_status.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// After the exposure's time, the camera has this long to report it done.
constexpr uint32_t READY_LIMIT_TICKS = 18;
// The info box's labels and where the values of rows 2 to 6 start.
struct Label {
    const char* text;
    int x;
    int y;
};
constexpr Label LABELS[] = {
    {"X         Y", 28, 1}, {"Desired Position:", 5, 2}, {"Actual Position:", 6, 3},
    {"Error:", 16, 4},      {"RMS Error:", 12, 5},       {"Correction:", 11, 6},
};
constexpr int VALUE_X = 25;
constexpr int ROW_DESIRED = 2;
constexpr int ROW_ACTUAL = 3;
constexpr int ROW_ERROR = 4;
constexpr int ROW_RMS = 5;
constexpr int ROW_CORRECTION = 6;

void show_pair(int row, double x, double y) {
    char text[64];
    std::snprintf(text, sizeof text, "%8.3lf  %8.3lf", x, y);
    print_in_info_box(text, VALUE_X, row);
}

void show_no_star(int row) {
    char text[64];
    std::snprintf(text, sizeof text, "%8s  %8s", "-", "-");
    print_in_info_box(text, VALUE_X, row);
}

// The camera's exposure time, then its ready status; Esc ends either wait. The camera is
// first asked when its time is over; the time-out is that of a wait of
// scan_exposure_wait_ticks and READY_LIMIT_TICKS more.
CameraError wait_for_exposure(uint64_t over_us) {
    const uint32_t start = tick_count();
    const uint32_t time_out =
        scan_exposure_wait_ticks(settings.Imaging_time) + 1 + READY_LIMIT_TICKS;
    while (plat_now_us() < over_us) {
        if (escape_pending() != 0) {
            return CAMERA_USER_ABORT;
        }
        sleep_to_next_tick_or(over_us);
    }
    for (;;) {
        ExposureStatus status = exposure_finished();
        if (escape_pending() != 0) {
            status.error = CAMERA_USER_ABORT;
        }
        if (status.ready != 0 || status.error != CAMERA_NO_ERROR) {
            return status.error;
        }
        if (tick_count() - start >= time_out) {
            return CAMERA_EXPOSURE_TIME_OUT;
        }
    }
}

// The exposure of a cycle: the program's exposure time and camera options.
ExposureRequest scan_exposure_request() {
    return {.hundredths = static_cast<uint16_t>(settings.Imaging_time), .options = camera_options};
}

// The guiding box's copy of the lines downloaded: line n of the box window is its row n.
void store_box_line(void*, int n, const uint8_t* pixels, int count) {
    std::memcpy(track_state.box[n], pixels, static_cast<size_t>(count));
}

constexpr LineSink BOX_LINE_SINK = {.context = nullptr, .begin = nullptr, .line = store_box_line};

// One key, taken whole: both codes of an extended key, whose second code is not a key of
// its own.
int read_whole_key() {
    const int key = kbd_read();
    if (key == 0) {
        kbd_read();
    }
    return key;
}

// A waiting key, taken whole; -1 when none waits.
int take_key() { return kbd_hit() ? read_whole_key() : -1; }

} // namespace

uint32_t scan_exposure_wait_ticks(int32_t imaging_hundredths) {
    return static_cast<uint32_t>(imaging_hundredths * 19 / 100 + 9);
}

ScanBoxOrigin scan_box_origin(double star_x, double star_y) {
    int pixel = static_cast<int>(star_x - 16.5 + 0.5);
    if (pixel <= 0) {
        pixel = 0;
    } else if (pixel + TRACK_BOX_PIXELS > IMAGE_WIDTH) {
        pixel = TRACK_BOX_PIXEL_MAX;
    }
    int line = static_cast<int>(star_y - 13.5 + 0.5);
    if (line <= 0) {
        line = 0;
    } else if (line + TRACK_BOX_LINES > IMAGE_LINES) {
        line = TRACK_BOX_LINE_MAX;
    }
    return {static_cast<int16_t>(pixel), static_cast<int16_t>(line)};
}

CameraError scan_expose() {
    show_scan_step(SCAN_STEP_EXPOSURE);
    const ExposureRequest exposure = scan_exposure_request();
    const CameraError r = start_exposure(exposure);
    if (r != CAMERA_NO_ERROR) {
        return r;
    }
    return wait_for_exposure(camera_time_over_us(plat_now_us(), exposure.hundredths));
}

CameraError scan_dark() {
    show_scan_step(SCAN_STEP_DARK);
    return run_camera_step(scan_exposure_request(), STEP_DARK_SUBTRACT);
}

void scan_place_box() {
    show_scan_step(SCAN_STEP_PLACE);
    TrackState& t = track_state;
    if (t.star_x < 0.0) {
        return; // no star in the last cycle: the box stays
    }
    const ScanBoxOrigin o = scan_box_origin(t.star_x, t.star_y);
    t.box_pixel = o.pixel;
    t.box_line = o.line;
}

CameraError scan_download_box() {
    show_scan_step(SCAN_STEP_DOWNLOAD);
    const TrackState& t = track_state;
    CameraError r = set_readout_window(t.box_pixel, TRACK_BOX_PIXELS);
    if (r != CAMERA_NO_ERROR) {
        return r;
    }
    const LineDownload box = {.window = {.first_line = t.box_line,
                                         .first_pixel = t.box_pixel,
                                         .line_count = TRACK_BOX_LINES,
                                         .width = TRACK_BOX_PIXELS},
                              .status = 0};
    for (int i = 0; i < TRACK_BOX_LINES; ++i) {
        r = download_line(box, i, BOX_LINE_SINK);
        if (escape_pending() != 0) {
            r = CAMERA_USER_ABORT;
        }
        if (r != CAMERA_NO_ERROR) {
            return r;
        }
    }
    return CAMERA_NO_ERROR;
}

void scan_display_begin() {
    show_info_box("");
    for (const Label& label : LABELS) {
        print_in_info_box(label.text, label.x, label.y);
    }
    post_status_message("Tracking, hit ESC to quit...");
}

void scan_display_values() {
    show_scan_step(SCAN_STEP_DISPLAY);
    const TrackState& t = track_state;
    const bool star = t.star_x >= 0.0;
    show_pair(ROW_DESIRED, t.desired_x + 1.0, t.desired_y + 1.0);
    if (star) {
        show_pair(ROW_ACTUAL, t.star_x + 1.0, t.star_y + 1.0);
        show_pair(ROW_ERROR, t.err_x, t.err_y);
    } else {
        show_no_star(ROW_ACTUAL);
        show_no_star(ROW_ERROR);
    }
    // The running sums of squares are kept by subtraction and can dip just below 0.
    show_pair(ROW_RMS, std::sqrt(std::fmax(t.ring_sum_sq_x, 0.0) / ERROR_RING_SLOTS),
              std::sqrt(std::fmax(t.ring_sum_sq_y, 0.0) / ERROR_RING_SLOTS));
    if (star) {
        show_pair(ROW_CORRECTION, t.corr_x, t.corr_y);
    } else {
        show_no_star(ROW_CORRECTION);
    }
    if (t.miss_count >= MISS_COUNT_MAX) {
        con_bell();
    }
}

void scan_display_end(CameraError result) {
    close_info_box(1);
    if (result == CAMERA_USER_ABORT) {
        post_status_message("Tracking complete.");
    }
}

void scan_track_run() {
    TrackState& t = track_state;
    track_reset();
    t.fixed_y = settings.Y_Center;
    clear_status_messages();
    scan_display_begin();
    t.scan_half_ticks = static_cast<int32_t>(settings.Period) * 9;
    t.scan_start = static_cast<int32_t>(tick_count());
    CameraError r = CAMERA_NO_ERROR;
    while (r == CAMERA_NO_ERROR) {
        r = scan_expose();
        if (r == CAMERA_EXPOSURE_TIME_OUT) {
            r = CAMERA_NO_ERROR; // a new exposure
            continue;
        }
        if (r != CAMERA_NO_ERROR) {
            break;
        }
        if (camera_options.dark_subtract != 0) {
            r = scan_dark();
            if (r != CAMERA_NO_ERROR) {
                break;
            }
        }
        scan_place_box();
        r = scan_download_box();
        if (r != CAMERA_NO_ERROR) {
            break;
        }
        estimate_background(1);
        find_centroid(0);
        update_errors();
        scan_display_values();
        r = apply_corrections();
        if (take_key() == KEY_ESC) {
            r = CAMERA_USER_ABORT;
        }
        if (t.window_count == t.window_len) {
            t.window_count = 0;
            t.err_sum_x = 0.0;
            t.err_sum_y = 0.0;
        }
    }
    scan_display_end(r);
    if (r != CAMERA_USER_ABORT) {
        // As a graphics run ends on an error: the error's box, then the word in the list.
        show_camera_error(r);
        post_status_message("Tracking aborted.");
    } else {
        // The Esc a camera wait left waiting, or (when the loop took it) the next key.
        read_whole_key();
    }
}
