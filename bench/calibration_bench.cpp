// Calibration of the guide relays against the simulator's camera and mount in process, at
// the guide rates 1, 3 and 7.5 arcsec/s with each axis Forward and Reverse: the speeds it
// finds as ratios to the mount's own, and the simulated time it takes. Then guiding with the
// calibrated settings on the drifting mount of the guiding benchmark, at 7.5 arcsec/s: the
// RMS of the star's true position over the seeing jitter alone, beside the same run with
// the speeds entered by hand. The figures are counters; the time taken is not the point.
#include "app/program.h"
#include "core/settings.h"
#include "core/track_box.h"
#include "guiding_run.h"
#include "platform/frontend.h"
#include "platform/headless.h"
#include "sim_device.h"
#include "tracking/calibrate.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double LINE_ARCSEC = kv9sim::PIXEL_ASPECT; // at 1 arcsec a pixel

struct Calibrated {
    CalibrationResult result;
    double seconds = 0;
};

// Calibrates on the mount as the program would from the menu (the settings' defaults).
Calibrated calibrate_on(const kv9sim::SkyOptions& sky, const kv9sim::MountOptions& mount,
                        uint64_t seed) {
    reset_program_state();
    sim_device_install(sky, mount, seed);
    headless_set_script("");
    frontend_install(&headless_front_end);
    const int64_t start = sim_now_us();
    calibrate_start({});
    while (calibrate_poll()) {
    }
    Calibrated c{calibration_result(), (sim_now_us() - start) / 1e6};
    sim_device_uninstall();
    return c;
}

// The speed of each settings entry on the mount: X+_Speed is the speed towards +x.
double true_speed(const kv9sim::MountOptions& m, int entry) {
    const bool reversed = entry < 2 ? m.reverse_x : m.reverse_y;
    const int relay = reversed ? (entry ^ 1) : entry;
    return kv9sim::relay_rate(m, relay) / (entry < 2 ? 1.0 : LINE_ARCSEC);
}

void BM_CalibrationSpeeds(benchmark::State& state) {
    const double rate = state.range(0) / 10.0;
    const bool reverse = state.range(1) != 0;
    kv9sim::MountOptions mount; // kv9sim's drift, periodic error and jitter
    mount.guide_rate_arcsec_per_s = rate;
    const double off[4] = {1.0, 0.92, 1.06, 0.96}; // each relay a little off the rate
    for (int r = 0; r < 4; ++r) {
        mount.relay_rate_arcsec_per_s[r] = rate * off[r];
    }
    mount.reverse_x = mount.reverse_y = reverse;
    Calibrated c;
    for (auto _ : state) {
        c = calibrate_on(kv9sim::SkyOptions{}, mount, 5);
    }
    double worst = 0;
    static const char* const NAMES[] = {"x_plus", "x_minus", "y_plus", "y_minus"};
    for (int e = 0; e < 4; ++e) {
        const double ratio = c.result.speed[e] / true_speed(mount, e);
        state.counters[std::string(NAMES[e]) + "_over_truth"] = ratio;
        worst = std::max(worst, std::fabs(ratio - 1.0));
    }
    const int16_t dir = reverse ? POLARITY_REVERSE : POLARITY_FORWARD;
    state.counters["worst_speed_error"] = worst;
    state.counters["polarities_right"] = c.result.x_dir == dir && c.result.y_dir == dir;
    state.counters["seconds_over_60"] = c.seconds / 60.0;
    state.counters["exposures"] = c.result.exposures;
    state.counters["complete"] = c.result.status == CalibrationComplete;
}

BENCHMARK(BM_CalibrationSpeeds)
    ->ArgsProduct({{10, 30, 75}, {0, 1}})
    ->ArgNames({"rate_x10", "reversed"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

double rms(const GuidingRunResult& r) { return std::hypot(r.x.rms_arcsec, r.y.rms_arcsec); }

void BM_GuidingWithCalibratedSettings(benchmark::State& state) {
    GuidingRunSetup setup;
    setup.sky = guiding_sky();
    setup.mount.drift_x_arcsec_per_s = 0.3;
    setup.mount.drift_y_arcsec_per_s = 0.3 * kv9sim::PIXEL_ASPECT;
    setup.mount.periodic_error_arcsec = 6.0;
    setup.mount.periodic_period_s = 480.0;
    setup.mount.jitter_arcsec = 0.4;
    setup.mount.guide_rate_arcsec_per_s = 7.5;
    setup.mount.reverse_y = true;
    setup.seed = 11;
    setup.seconds = 240;
    GuidingRunResult calibrated, by_hand, jitter;
    Calibrated c;
    for (auto _ : state) {
        c = calibrate_on(setup.sky, setup.mount, setup.seed);
        const CalibrationResult r = c.result;
        GuidingRunSetup run = setup;
        run.settings = [r](Settings&) { calibrate_store(r); };
        calibrated = run_guiding(run);
        // The speeds of the guide rate entered by hand, and the polarity the mount needs.
        run.settings = [](Settings& s) {
            s.X_plus_Speed = s.X_minus_Speed = 750;
            s.Y_plus_Speed = s.Y_minus_Speed = 645;
            s.Y_Dir = POLARITY_REVERSE;
        };
        by_hand = run_guiding(run);
        run.guiding = false;
        run.mount.drift_x_arcsec_per_s = run.mount.drift_y_arcsec_per_s = 0;
        run.mount.periodic_error_arcsec = 0;
        jitter = run_guiding(run);
    }
    state.counters["calibrated_over_jitter"] = rms(calibrated) / rms(jitter);
    state.counters["by_hand_over_jitter"] = rms(by_hand) / rms(jitter);
    state.counters["calibration_seconds"] = c.seconds;
    state.counters["calibrated_cycles"] = calibrated.cycles;
    state.counters["x_plus_speed"] = c.result.speed[0];
    state.counters["y_plus_speed"] = c.result.speed[2];
}

BENCHMARK(BM_GuidingWithCalibratedSettings)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
