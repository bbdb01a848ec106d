#include "guiding_run.h"

#include "app/program.h"
#include "camera/camera_steps.h"
#include "camera/download.h"
#include "camera/exposure.h"
#include "camera/line_store.h"
#include "core/app.h"
#include "core/data_buffer.h"
#include "core/focus_state.h"
#include "core/timing.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "sim_device.h"
#include "tracking/guiding_engine.h"
#include "tracking/track_cycle.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int64_t SAMPLE_US = 100000;

// The user's choice of box: the brightest pixel of the full frame, the box centred on it.
void place_box_on_brightest() {
    int best = -1;
    int best_x = 0, best_y = 0;
    for (int y = 1; y < IMAGE_LINES - 1; ++y) {
        for (int x = 0; x < IMAGE_WIDTH; ++x) {
            if (ImageBuffer[y * IMAGE_WIDTH + x] > best) {
                best = ImageBuffer[y * IMAGE_WIDTH + x];
                best_x = x;
                best_y = y;
            }
        }
    }
    settings.Track_pixel_start = static_cast<int16_t>(std::clamp(best_x - 16, 0, 159));
    settings.Track_line_start = static_cast<int16_t>(std::clamp(best_y - 13, 1, 136));
}

// One pass of the focus cycle in the located AutoTrack state: exposure, peak search, the
// box's download into the guider, then the guide cycle.
CameraError guide_cycle() {
    CameraError r = take_exposure();
    if (r == CAMERA_NO_ERROR) {
        r = find_peak_in_camera();
    }
    if (r == CAMERA_NO_ERROR) {
        r = begin_line_download();
    }
    reset_peak_search();
    for (int n = 0; n < focus.window_lines && r == CAMERA_NO_ERROR; ++n) {
        r = download_line(n);
    }
    if (r == CAMERA_NO_ERROR) {
        finish_image(line_download.status);
        r = track_cycle();
    }
    // Exposure and command time-outs start the next cycle.
    return r == CAMERA_EXPOSURE_TIME_OUT || r == CAMERA_COMMAND_TIMEOUT ? CAMERA_NO_ERROR : r;
}

AxisFigures figures(const std::vector<double>& offsets) {
    AxisFigures f;
    if (offsets.empty()) {
        return f;
    }
    double sum = 0;
    for (double v : offsets) {
        sum += v;
        f.worst_arcsec = std::max(f.worst_arcsec, std::fabs(v));
    }
    f.mean_arcsec = sum / offsets.size();
    double sq = 0;
    for (double v : offsets) {
        sq += (v - f.mean_arcsec) * (v - f.mean_arcsec);
    }
    f.rms_arcsec = std::sqrt(sq / offsets.size());
    return f;
}

} // namespace

kv9sim::SkyOptions guiding_sky() {
    kv9sim::SkyOptions sky;
    sky.star_count = 1;
    sky.hot_pixel_count = 0;
    return sky;
}

GuidingRunResult run_guiding(const GuidingRunSetup& setup) {
    reset_program_state();
    sim_device_install(setup.sky, setup.mount, setup.seed);
    app.app_state = AutoTrack;
    if (setup.settings) {
        setup.settings(settings);
    }
    if (!setup.guiding) {
        settings.X_Dir = settings.Y_Dir = POLARITY_INACTIVE;
    }
    settings.Show_accum_mode = 0;
    GuidingRunResult result;
    // The full frame to place the box on.
    app.focus_active = 0;
    result.error = take_exposure();
    if (result.error == CAMERA_NO_ERROR) {
        result.error = download_image();
    }
    if (result.error != CAMERA_NO_ERROR) {
        sim_device_uninstall();
        return result;
    }
    place_box_on_brightest();
    // Enter on the box: the Fixed run starts on the box as it is in the image.
    app.focus_active = 1;
    settings.Focus_frame_mode = FRAME_AUTOTRACK;
    focus.focus_state = FocusAutoTrackLocated;
    track_start_fixed();
    track_box_display_range();
    focus.window_line = settings.Track_line_start;
    focus.window_pixel = settings.Track_pixel_start;
    focus.window_lines = 27;
    focus.window_pixels = 33;
    result.fixed_x = track_state.fixed_x;
    result.fixed_y = track_state.fixed_y;

    const int64_t start_us = sim_now_us();
    const int64_t end_us = start_us + static_cast<int64_t>(setup.seconds * 1e6);
    while (sim_now_us() < end_us && result.error == CAMERA_NO_ERROR) {
        result.error = guide_cycle();
        ++result.cycles;
    }
    sim_device_advance();

    // The truth: where the star really was, against where the program wants it. The
    // centroid of the start box stands for the star's position at the start.
    const double scale_x = setup.sky.arcsec_per_pixel;
    const double scale_y = scale_x * kv9sim::PIXEL_ASPECT;
    const kv9sim::Star& star = sim_device.camera.sky.stars.front();
    std::vector<double> off_x, off_y;
    for (int64_t t = start_us + static_cast<int64_t>(setup.settle_seconds * 1e6); t <= end_us;
         t += SAMPLE_US) {
        const PointingPixels p = sim_pointing_pixels(t);
        off_x.push_back((star.x + p.x - result.fixed_x) * scale_x);
        off_y.push_back((star.y + p.y - result.fixed_y) * scale_y);
    }
    result.x = figures(off_x);
    result.y = figures(off_y);
    if (!off_x.empty()) {
        result.final_distance_arcsec = std::hypot(off_x.back(), off_y.back());
    }
    sim_device_uninstall();
    return result;
}
