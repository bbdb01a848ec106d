#include "focus/focus_cycle.h"

#include "camera/camera_registers.h"
#include "camera/camera_steps.h"
#include "camera/download.h"
#include "core/app.h"
#include "core/camera_options.h"
#include "core/data_buffer.h"
#include "core/focus_state.h"
#include "core/image_lines.h"
#include "core/settings.h"
#include "core/timing.h"
#include "display/graphics_mode.h"
#include "display/render.h"
#include "display/screen_geometry.h"
#include "display/status_blocks.h"
#include "focus/focus_geometry.h"
#include "focus/focus_guiding.h"
#include "focus/focus_lines.h"
#include "focus/focus_screen.h"
#include "platform/clock.h"
#include "platform/textscreen.h"

CameraPeak focus_peak = {};
LineDownload focus_download = {};

namespace {

// The exposure's wait as the time-out counts it: 19 ticks a second (the clock gives 18.2)
// and a margin; after that wait the camera must say it is ready within READY_LIMIT_TICKS.
constexpr int32_t EXPOSURE_TICKS_PER_SECOND = 19;
constexpr uint32_t EXPOSURE_MARGIN_TICKS = 3;
constexpr uint32_t READY_LIMIT_TICKS = 18;
constexpr int STATUS_CONTRAST_ROW = 5;
constexpr int PEAK_ROW = 9;
constexpr int FIRST_SENSOR_LINE = 0;
constexpr int LAST_SENSOR_LINE = IMAGE_LINES - 1;
// Spot: the 33 x 27 window centred on the peak, kept on the sensor.
constexpr int SPOT_HALF_PIXELS = 16;
constexpr int SPOT_HALF_LINES = 13;
constexpr int SPOT_LAST_PIXEL = IMAGE_WIDTH - TRACK_PIXELS; // 159
constexpr int SPOT_LAST_LINE = IMAGE_LINES - TRACK_LINES;   // 138
// The line of the low-resolution frame whose lower neighbour is not drawn.
constexpr int LOW_RES_LAST_LINE = 82;

void set_message(const char* text) {
    focus.focus_message = text;
    app.status_line_dirty = 1;
}

bool box_located() {
    return focus.focus_state == FocusTrackLocated || focus.focus_state == FocusAutoTrackLocated;
}

void draw_screen_blocks() {
    draw_focus_status();
    draw_contrast_status(STATUS_CONTRAST_ROW, 1);
    draw_peak_labels(PEAK_ROW, 1);
    focus.prev_spot_pixel = 1;
    focus.prev_spot_line = 1;
    focus.pending_move = 0;
}

CameraError start_cycle_exposure() {
    const ExposureRequest exposure = focus_exposure_request();
    const CameraError result = start_exposure(exposure);
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    focus.focus_cycle_step = CycleAwaitExposure;
    focus.exposure_waiting = 1;
    focus.exposure_started = tick_count();
    focus.exposure_wait_ticks = static_cast<uint32_t>(
        settings.Imaging_time * EXPOSURE_TICKS_PER_SECOND / 100 + EXPOSURE_MARGIN_TICKS);
    focus.exposure_over_us = camera_time_over_us(plat_now_us(), exposure.hundredths);
    return CAMERA_NO_ERROR;
}

// The camera is first asked once its exposure time is over; the time-out is that of a wait
// of exposure_wait_ticks ticks and READY_LIMIT_TICKS more.
CameraError await_exposure() {
    if (focus.exposure_waiting != 0) {
        if (plat_now_us() < focus.exposure_over_us) {
            return CAMERA_NO_ERROR;
        }
        focus.exposure_waiting = 0;
    }
    const ExposureStatus status = exposure_finished();
    if (status.error != CAMERA_NO_ERROR) {
        return status.error;
    }
    if (status.ready == 1) {
        focus.focus_cycle_step = CycleProcess;
        return CAMERA_NO_ERROR;
    }
    if (tick_count() - focus.exposure_started > focus.exposure_wait_ticks + 1 + READY_LIMIT_TICKS) {
        return CAMERA_EXPOSURE_TIME_OUT;
    }
    return CAMERA_NO_ERROR;
}

void centre_spot_on_peak() {
    focus.prev_spot_pixel = focus.window_pixel;
    focus.prev_spot_line = focus.window_line;
    const int x = focus_peak.x;
    const int y = focus_peak.line;
    focus.window_pixel =
        static_cast<int16_t>(x < SPOT_HALF_PIXELS                     ? 0
                             : x + SPOT_HALF_PIXELS + 1 > IMAGE_WIDTH ? SPOT_LAST_PIXEL
                                                                      : x - SPOT_HALF_PIXELS);
    focus.window_line =
        static_cast<int16_t>(y < SPOT_HALF_LINES                     ? 0
                             : y + SPOT_HALF_LINES + 1 > IMAGE_LINES ? SPOT_LAST_LINE
                                                                     : y - SPOT_HALF_LINES);
}

CameraError process_frame() {
    focus.focus_cycle_step = CycleBeginDownload;
    set_message(FOCUS_DOWNLOADING);
    CameraError result = CAMERA_NO_ERROR;
    if (camera_options.dark_subtract == 1) {
        result = run_camera_step(focus_exposure_request(), STEP_DARK_SUBTRACT);
        if (result != CAMERA_NO_ERROR) {
            return result;
        }
    }
    const PeakResult found = find_peak_in_camera();
    if (found.error != CAMERA_NO_ERROR) {
        return found.error;
    }
    focus_peak = found.peak;
    if (settings.Focus_frame_mode == FRAME_SPOT) {
        centre_spot_on_peak();
    } else if (settings.Focus_frame_mode == FRAME_LOW_RES) {
        result = run_camera_step(focus_exposure_request(), STEP_LOW_RESOLUTION);
    }
    return result;
}

CameraError begin_frame_download() {
    // Every download starts with the line search off; only autoguiding turns it on.
    line_peak_search.on = false;
    const DownloadResult start = begin_line_download({
        .whole_frame = false,
        .half_frame_lines = HALF_FRAME_LINES,
        .window = {focus.window_line, focus.window_pixel, focus.window_lines, focus.window_pixels},
        .show_progress = false,
        .sink = FOCUS_LINE_SINK,
    });
    if (start.error != CAMERA_NO_ERROR) {
        return start.error;
    }
    focus_download = start.frame;
    data_buffer.data_present = 0;
    if (settings.Focus_contrast == 0) {
        compute_frame_layout();
    }
    focus.focus_cycle_step = CycleDownloadLine;
    focus.lines_done = 0;
    draw_frame_border();
    if (focus.focus_state == FocusAutoTrackLocated) {
        start_line_peak_search();
    }
    return CAMERA_NO_ERROR;
}

// Draws the frame lines that downloaded line n completed.
void draw_downloaded_line(int n) {
    const int pixels = frame_layout.frame_pixels;
    if (settings.Focus_frame_mode == FRAME_LOW_RES) {
        if (n > 0) {
            render_row(2 * n - 1, pixels, 0);
        }
        if (n != LOW_RES_LAST_LINE) {
            render_row(2 * n, pixels, 0);
        }
    } else if (box_located() && settings.Focus_zoom != 0) {
        for (int k = n > 0 ? 4 * n - 3 : 4 * n; k <= 4 * n; ++k) {
            render_row(k, pixels, 0);
        }
    } else {
        render_row(n, pixels, 0);
    }
}

CameraError download_next_line() {
    const int n = focus.lines_done;
    const CameraError result = download_line(focus_download, n, FOCUS_LINE_SINK);
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    const int sensor_line = focus.window_line + n;
    if (settings.Focus_contrast == 0 && settings.Focus_frame_mode != FRAME_SPOT &&
        sensor_line != FIRST_SENSOR_LINE && sensor_line != LAST_SENSOR_LINE) {
        draw_downloaded_line(n);
    }
    focus.lines_done = static_cast<int16_t>(n + 1);
    if (focus.lines_done >= focus_download.window.line_count) {
        focus.focus_cycle_step = CycleFinish;
        if (settings.Focus_contrast != 0) {
            set_message(FOCUS_DISPLAYING);
        }
    }
    return CAMERA_NO_ERROR;
}

void finish_frame() {
    finish_program_image(focus_download.status);
    const bool spot = settings.Focus_frame_mode == FRAME_SPOT;
    if (settings.Focus_contrast != 0 || spot) {
        if (spot) {
            clear_spot_area(focus.prev_spot_pixel, focus.prev_spot_line);
        }
        render_image();
        if (settings.Focus_contrast != 0) {
            draw_contrast_status(STATUS_CONTRAST_ROW, 1);
        }
    }
    if (focus.focus_state == FocusAutoTrackLocated) {
        focus_peak = line_peak_search.found;
    }
    draw_peak_values(PEAK_ROW, focus_peak);
    focus.focus_cycle_step = CycleFrameDone;
    if (focus.focus_state == FocusAwaitingFrame) {
        focus.focus_state = FocusLocating;
        set_message(FOCUS_LOCATE);
        draw_key_legend(app.app_state);
        locate_begin();
    } else if (settings.Focus_delay == UPDATE_MANUAL) {
        focus.focus_paused = 1;
        set_message(FOCUS_PAUSED);
        con_bell();
    } else if (focus.focus_state == FocusAutoTrackLocated) {
        set_message(FOCUS_CORRECTING);
    }
}

CameraError end_of_frame() {
    CameraError result = CAMERA_NO_ERROR;
    if (focus.focus_state == FocusAutoTrackLocated && focus_guiding.cycle != nullptr) {
        result = focus_guiding.cycle();
    }
    if (focus_guiding.frame_done != nullptr) {
        focus_guiding.frame_done();
    }
    focus.focus_cycle_step = CycleAnnounce;
    return result;
}

CameraError run_step() {
    switch (focus.focus_cycle_step) {
    case CycleDrawScreen: draw_screen_blocks(); [[fallthrough]];
    case CycleAnnounce: set_message(FOCUS_TAKING_EXPOSURE); [[fallthrough]];
    case CycleStartExposure: return start_cycle_exposure();
    case CycleAwaitExposure: return await_exposure();
    case CycleProcess: return process_frame();
    case CycleBeginDownload: return begin_frame_download();
    case CycleDownloadLine: return download_next_line();
    case CycleFinish: finish_frame(); return CAMERA_NO_ERROR;
    case CycleFrameDone: return end_of_frame();
    default: focus.focus_cycle_step = CycleAnnounce; return CAMERA_NO_ERROR;
    }
}

} // namespace

void finish_program_image(uint8_t status) {
    finish_image({.status = status,
                  .asked_hundredths = static_cast<uint16_t>(settings.Imaging_time),
                  .cal_factor = settings.Cal_factor,
                  .focal_length = settings.Focal_length,
                  .area = settings.Area},
                 data_buffer);
    if (half_height_frame(status)) {
        clear_image_lines_from(HALF_FRAME_CLEAR_FROM);
    }
}

ExposureRequest focus_exposure_request() {
    return {.hundredths = static_cast<uint16_t>(settings.Imaging_time),
            .options = camera_options,
            .dark_frame = false,
            .half_frame = settings.Focus_frame_mode == FRAME_HALF,
            .low_resolution = settings.Focus_frame_mode == FRAME_LOW_RES,
            .show_progress = false};
}

int focus_begin() {
    focus_frame_geometry();
    set_display_options(VIEW_FOCUS);
    if (enter_graphics() == 0) {
        return 0;
    }
    app.app_state = Focus;
    draw_key_legend(Focus);
    app.focus_active = 1;
    focus.focus_cycle_step = CycleDrawScreen;
    focus.focus_paused = 0;
    // A nudge left waiting by the last focus run is not this one's: the keys are looked at
    // before the first step clears it.
    focus.pending_move = 0;
    return 1;
}

CameraError focus_step() {
    if (focus.focus_paused != 0 || focus.focus_state == FocusLocating) {
        return CAMERA_NO_ERROR;
    }
    const CameraError result = run_step();
    switch (result) {
    case CAMERA_NO_ERROR:
    case CAMERA_USER_ABORT: return result;
    case CAMERA_EXPOSURE_TIME_OUT:
    case CAMERA_COMMAND_TIMEOUT: focus.focus_cycle_step = CycleAnnounce; return CAMERA_NO_ERROR;
    default:
        app.focus_active = 0;
        show_camera_error(result);
        return result;
    }
}

FocusIdle focus_idle() {
    if (focus.focus_paused != 0 || focus.focus_state == FocusLocating) {
        return {FocusWait::key, 0};
    }
    if (focus.focus_cycle_step == CycleAwaitExposure && focus.exposure_waiting != 0) {
        return {FocusWait::clock, focus.exposure_over_us};
    }
    return {FocusWait::none, 0};
}
