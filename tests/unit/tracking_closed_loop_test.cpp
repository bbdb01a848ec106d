// Guiding in a closed loop with the simulator's drifting, wobbling mount: the guided star
// stays near the desired position, the unguided one drifts away, and a reversed axis guides
// with the matching polarity and runs away with the wrong one.
#include "core/track_box.h"
#include "guiding_run.h"
#include "sim_device.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drift 0.3 pixel/s on both axes, the periodic error and the seeing jitter on.
kv9sim::MountOptions drifting_mount() {
    kv9sim::MountOptions m;
    m.drift_x_arcsec_per_s = 0.3;
    m.drift_y_arcsec_per_s = 0.3 * kv9sim::PIXEL_ASPECT;
    m.periodic_error_arcsec = 6.0;
    m.periodic_period_s = 480.0;
    m.jitter_arcsec = 0.4;
    m.guide_rate_arcsec_per_s = 7.5;
    return m;
}

// Speeds that match the mount's guide rate: 7.5 arcsec/s over 1 arcsec per pixel on x and
// 1.16 arcsec per line on y.
void matching_speeds(Settings& s) {
    s.X_plus_Speed = s.X_minus_Speed = 750;
    s.Y_plus_Speed = s.Y_minus_Speed = 645;
}

TEST(ClosedLoop, GuidingHoldsTheStarThatDriftsAwayUnguided) {
    GuidingRunSetup setup;
    setup.sky = guiding_sky();
    setup.mount = drifting_mount();
    setup.seed = 11;
    setup.settings = matching_speeds;
    const GuidingRunResult guided = run_guiding(setup);
    setup.guiding = false;
    const GuidingRunResult unguided = run_guiding(setup);
    GuidingRunSetup still = setup;
    still.mount.drift_x_arcsec_per_s = still.mount.drift_y_arcsec_per_s = 0;
    still.mount.periodic_error_arcsec = 0;
    const GuidingRunResult jitter = run_guiding(still);
    // Loose bounds: the figures themselves are the guiding benchmark's.
    EXPECT_LT(guided.x.rms_arcsec, 2.0 * jitter.x.rms_arcsec);
    EXPECT_LT(guided.y.rms_arcsec, 2.0 * jitter.y.rms_arcsec);
    ASSERT_EQ(guided.error, 0);
    EXPECT_GT(guided.cycles, 100);
    EXPECT_LT(guided.x.worst_arcsec, 3.0);
    EXPECT_LT(guided.y.worst_arcsec, 3.0);
    EXPECT_GT(unguided.final_distance_arcsec, 50.0);
}

int lost_star_signals() {
    int n = 0;
    for (const kv9sim::RelayClosure& c : sim_device.closures) {
        n += c.relay == kv9sim::LOST_STAR_SIGNAL ? 1 : 0;
    }
    return n;
}

TEST(ClosedLoop, ReversedAxisGuidesWithTheMatchingPolarityOnly) {
    GuidingRunSetup setup;
    setup.sky = guiding_sky();
    setup.mount = drifting_mount();
    setup.mount.reverse_x = true;
    setup.seed = 12;
    setup.seconds = 120;
    setup.settings = [](Settings& s) {
        matching_speeds(s);
        s.X_Dir = POLARITY_REVERSE;
    };
    const GuidingRunResult matching = run_guiding(setup);
    EXPECT_EQ(lost_star_signals(), 0);
    EXPECT_LT(matching.x.worst_arcsec, 3.0);
    EXPECT_LT(matching.y.worst_arcsec, 3.0);
    // Forward polarity on the reversed axis pushes the star further off each cycle: it leaves
    // the box, and from the fourth cycle without it the lost-star signal sounds every cycle.
    setup.settings = matching_speeds;
    const GuidingRunResult wrong = run_guiding(setup);
    EXPECT_GT(wrong.x.worst_arcsec, 20.0);
    EXPECT_GT(lost_star_signals(), 10);
    EXPECT_EQ(wrong.error, 0); // the run goes on, signalling
}

} // namespace
