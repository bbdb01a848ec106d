// Guiding in a closed loop with the simulator's camera and mount in process: the RMS of the
// guide star's true position over four minutes of simulated time, guided, unguided, and with
// the seeing jitter alone (no drift, no periodic error, not guided). The figures are
// reported as counters; the time taken is not the point.
#include "core/track_box.h"
#include "guiding_run.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// The exposure of a guide cycle (the settings' default Imaging_time).
constexpr double GUIDE_EXPOSURE_S = 1.0;

// The mount of the closed-loop test: drift 0.3 pixel/s on both axes, the periodic error of
// 6 arcsec over 480 s, seeing jitter 0.4 arcsec, guide rate 7.5 arcsec/s.
GuidingRunSetup drifting_setup() {
    GuidingRunSetup setup;
    setup.sky = guiding_sky();
    setup.mount.drift_x_arcsec_per_s = 0.3;
    setup.mount.drift_y_arcsec_per_s = 0.3 * kv9sim::PIXEL_ASPECT;
    setup.mount.periodic_error_arcsec = 6.0;
    setup.mount.periodic_period_s = 480.0;
    setup.mount.jitter_arcsec = 0.4;
    setup.mount.guide_rate_arcsec_per_s = 7.5;
    setup.seed = 11;
    setup.seconds = 240;
    // Speeds that match the guide rate (7.5 arcsec/s over 1 arcsec a pixel and 1.16 arcsec
    // a line); every other setting at its default (aggressiveness 10, averaging 1, 1 s).
    setup.settings = [](Settings& s) {
        s.X_plus_Speed = s.X_minus_Speed = 750;
        s.Y_plus_Speed = s.Y_minus_Speed = 645;
    };
    return setup;
}

double rms(const GuidingRunResult& r) { return std::hypot(r.x.rms_arcsec, r.y.rms_arcsec); }

void BM_GuidingClosedLoop(benchmark::State& state) {
    GuidingRunResult guided, unguided, jitter;
    for (auto _ : state) {
        GuidingRunSetup setup = drifting_setup();
        guided = run_guiding(setup);
        setup.guiding = false;
        unguided = run_guiding(setup);
        setup.mount.drift_x_arcsec_per_s = setup.mount.drift_y_arcsec_per_s = 0;
        setup.mount.periodic_error_arcsec = 0;
        jitter = run_guiding(setup);
    }
    state.counters["guided_rms_x"] = guided.x.rms_arcsec;
    state.counters["guided_rms_y"] = guided.y.rms_arcsec;
    state.counters["guided_mean_x"] = guided.x.mean_arcsec;
    state.counters["guided_mean_y"] = guided.y.mean_arcsec;
    state.counters["unguided_rms_x"] = unguided.x.rms_arcsec;
    state.counters["unguided_rms_y"] = unguided.y.rms_arcsec;
    state.counters["jitter_rms_x"] = jitter.x.rms_arcsec;
    state.counters["jitter_rms_y"] = jitter.y.rms_arcsec;
    state.counters["guided_over_jitter"] = rms(guided) / rms(jitter);
    state.counters["guided_cycles"] = guided.cycles;
    // The guide cycle against the least it can take: the exposure, the camera's readout and
    // peak search (the simulator's times), the relays' closures, and at 11 bit times the
    // bytes on the line but those of the status queries that found the camera busy.
    const kv9sim::CameraTimings t;
    const double camera_s =
        guided.whole_cycles *
        (GUIDE_EXPOSURE_S + static_cast<double>(t.readout_full_us + t.peak_search_us) / 1e6);
    const double wire_s = (guided.line_bytes - guided.busy_query_bytes) * 11.0 / 57600.0;
    const double bound_s = camera_s + guided.relay_closed_seconds + wire_s;
    state.counters["guide_cycle_relays_s"] = guided.relay_closed_seconds / guided.whole_cycles;
    state.counters["guide_cycle_wire_s"] = wire_s / guided.whole_cycles;
    state.counters["guide_cycle_s"] = guided.guided_seconds / guided.whole_cycles;
    state.counters["guide_cycle_bound_s"] = bound_s / guided.whole_cycles;
    state.counters["guide_cycle_ratio_to_bound"] = guided.guided_seconds / bound_s;
}

BENCHMARK(BM_GuidingClosedLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
