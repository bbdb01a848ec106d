#include "guiding_run.h"

#include "app/program.h"
#include "core/app.h"
#include "core/focus_state.h"
#include "display/graphics_mode.h"
#include "platform/frontend.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "sim_device.h"
#include "tracking/guiding_engine.h"
#include "tracking/track_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int64_t SAMPLE_US = 100000;

// The files of a run (its tracking log) go to a new directory of its own, removed at the
// end: a test or a benchmark leaves nothing in the directory it was started from.
class RunDirectory {
  public:
    RunDirectory() : previous_(std::filesystem::current_path()) {
        std::string path = (std::filesystem::temp_directory_path() / "astrivel-guiding-XXXXXX");
        if (mkdtemp(path.data()) != nullptr) {
            dir_ = path;
            std::filesystem::current_path(dir_);
        }
    }
    ~RunDirectory() {
        if (!dir_.empty()) {
            std::filesystem::current_path(previous_);
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;

  private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

// The user's choice of box on the full frame: centred on its brightest pixel.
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
    focus.locate_pixel = static_cast<int16_t>(std::clamp(best_x - 16, 0, 159));
    focus.locate_line = static_cast<int16_t>(std::clamp(best_y - 13, 1, 136));
}

// Main-loop passes until the condition holds or the simulated time runs out.
bool run_until(const std::function<bool()>& done, int64_t until_us) {
    while (!done()) {
        if (sim_now_us() > until_us) {
            return false;
        }
        run_main_loop_pass();
    }
    return true;
}

TrueAxisFigures figures(const std::vector<double>& offsets) {
    TrueAxisFigures f;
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

bool go_and_locate(const GuidingRunSetup& setup) {
    reset_program_state();
    sim_device_install(setup.sky, setup.mount, setup.seed);
    // The script holds the Enter that places the box, read at the locating's key wait; an
    // alert would wait for a key that no script gives, and the run fails, never hangs.
    headless_set_script("key Enter\n" + setup.keys_after_enter);
    frontend_install(&headless_front_end);
    settings.Video_card = 5;
    select_graphics_mode();
    if (setup.settings) {
        setup.settings(settings);
    }
    if (!setup.guiding) {
        settings.X_Dir = settings.Y_Dir = POLARITY_INACTIVE;
    }
    // Tracking, Go, and the full frame taken.
    tracking_go();
    return run_until([] { return focus.focus_state == FocusLocating; }, sim_now_us() + 30000000);
}

bool start_guiding_run(const GuidingRunSetup& setup) {
    // The box placed on the star of the full frame; Enter.
    if (!go_and_locate(setup)) {
        return false;
    }
    place_box_on_brightest();
    run_main_loop_pass();
    return app.app_state == AutoTrack;
}

namespace {

// The line and the relays at the end of each guide cycle (a frame shown), the first and
// the last of a stretch.
struct CycleMark {
    int64_t at_us = 0;
    double line_bytes = 0;
    int64_t busy_bytes = 0;
    size_t closures = 0;
};
struct CycleMarks {
    int count = 0;
    CycleMark first, last;
};
CycleMarks cycle_marks;

void mark_cycle_end() {
    sim_device_advance();
    const SerialCounters c = serial_counters();
    const CycleMark mark = {sim_now_us(), static_cast<double>(c.bytes_sent + c.bytes_received),
                            sim_device.busy_query_bytes, sim_device.closures.size()};
    cycle_marks.first = cycle_marks.count == 0 ? mark : cycle_marks.first;
    cycle_marks.last = mark;
    ++cycle_marks.count;
}

} // namespace

int guide_for(double seconds) {
    int cycles = 0;
    bool in_frame_done = false;
    run_until(
        [&] {
            const bool done = focus.focus_cycle_step == CycleFrameDone;
            if (done && !in_frame_done) {
                mark_cycle_end();
            }
            cycles += done && !in_frame_done ? 1 : 0;
            in_frame_done = done;
            return app.app_state != AutoTrack;
        },
        sim_now_us() + static_cast<int64_t>(seconds * 1e6));
    return cycles;
}

GuidingRunResult run_guiding(const GuidingRunSetup& setup) {
    const RunDirectory directory;
    GuidingRunResult result;
    if (!start_guiding_run(setup)) {
        result.error = -1;
        sim_device_uninstall();
        return result;
    }
    result.fixed_x = track_state.fixed_x;
    result.fixed_y = track_state.fixed_y;
    const int64_t start_us = sim_now_us();
    const int64_t end_us = start_us + static_cast<int64_t>(setup.seconds * 1e6);
    cycle_marks = {};
    result.cycles = guide_for(setup.seconds);
    const CycleMark& first = cycle_marks.first;
    const CycleMark& last = cycle_marks.last;
    result.whole_cycles = cycle_marks.count > 1 ? cycle_marks.count - 1 : 0;
    result.guided_seconds = static_cast<double>(last.at_us - first.at_us) / 1e6;
    result.line_bytes = last.line_bytes - first.line_bytes;
    result.busy_query_bytes = static_cast<double>(last.busy_bytes - first.busy_bytes);
    for (size_t i = first.closures; i < last.closures; ++i) {
        result.relay_closed_seconds += static_cast<double>(sim_device.closures[i].length_us) / 1e6;
    }
    if (app.app_state != AutoTrack) {
        result.error = -1; // the run ended by itself
    }
    kbd_push(KEY_ESC, 1);
    run_main_loop_pass();
    sim_device_advance();
    result.ended_in_menu = app.app_state == Menu;

    // The truth: where the star really was, against where the program wants it.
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
