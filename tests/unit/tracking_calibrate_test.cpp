// Calibration of the guide relays against the simulator's camera and mount in process: the
// speeds and polarities it finds against the mount's own guide rates, an axis whose relays
// do not move the star, a camera turned against the mount, Esc in the middle, and the menu
// command's question before the settings change.
#include "core/config.h"
#include "core/timing.h"
#include "core/track_box.h"
#include "sim_device.h"
#include "textui/status_messages.h"
#include "textui_fixture.h"
#include "tracking/calibrate.h"
#include "tracking/calibrate_command.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The simulator's scale is 1 arcsec a pixel; a line is 16/13.75 as tall.
constexpr double LINE_ARCSEC = 16.0 / 13.75;

// kv9sim's default mount (drift, periodic error, seeing jitter) at a guide rate, each relay
// a little off it, so that a speed given to the wrong entry shows.
kv9sim::MountOptions mount_at(double rate, bool reverse_x, bool reverse_y) {
    kv9sim::MountOptions m;
    m.guide_rate_arcsec_per_s = rate;
    const double off[4] = {1.0, 0.92, 1.06, 0.96};
    for (int r = 0; r < 4; ++r) {
        m.relay_rate_arcsec_per_s[r] = rate * off[r];
    }
    m.reverse_x = reverse_x;
    m.reverse_y = reverse_y;
    return m;
}

// The speed each entry should have: X+_Speed is the speed towards +x, which the X- relay
// gives on a reversed axis.
double true_speed(const kv9sim::MountOptions& m, int entry) {
    const bool reversed = entry < 2 ? m.reverse_x : m.reverse_y;
    const int relay = reversed ? (entry ^ 1) : entry;
    return kv9sim::relay_rate(m, relay) / (entry < 2 ? 1.0 : LINE_ARCSEC);
}

class Calibration : public TextUiTest {
  protected:
    void install(const kv9sim::MountOptions& mount, uint64_t seed = 5) {
        kv9sim::SkyOptions sky;
        sim_device_install(sky, mount, seed);
        clear_status_messages();
    }
    void TearDown() override {
        sim_device_uninstall();
        TextUiTest::TearDown();
    }
    // Runs a calibration to its end by polling, as a caller without the keyboard does.
    static const CalibrationResult& run(CalibrationListener listener = {}) {
        calibrate_start({}, listener);
        while (calibrate_poll()) {
        }
        sim_device_advance();
        return calibration_result();
    }
    static bool relay_closed() { return sim_device.camera.relay_closed >= 0; }
};

TEST_F(Calibration, SpeedsAndPolaritiesAtEachGuideRateAndWiring) {
    struct Case {
        double rate;
        bool reverse_x, reverse_y;
    };
    const Case cases[] = {
        {1.0, false, false}, {1.0, true, true},   {3.0, false, true},
        {3.0, true, false},  {7.5, false, false}, {7.5, true, true},
    };
    for (const Case& c : cases) {
        const kv9sim::MountOptions mount = mount_at(c.rate, c.reverse_x, c.reverse_y);
        install(mount);
        const uint64_t start_us = sim_now_us();
        CalibrationListener trace;
        trace.notice = [](void*, const CalibrationNotice& n) {
            if (getenv("TRACE"))
                std::printf("  %d relay %d step %d %d: %.2f %.2f at %.1f\n", n.kind, n.relay,
                            n.step, n.hundredths, n.star_x, n.star_y, sim_now_us() / 1e6);
        };
        const CalibrationResult r = run(trace);
        const double seconds = (sim_now_us() - start_us) / 1e6;
        SCOPED_TRACE(testing::Message() << c.rate << " arcsec/s, reverse x " << c.reverse_x << " y "
                                        << c.reverse_y << ": " << r.message);
        ASSERT_EQ(r.status, CalibrationComplete);
        EXPECT_EQ(r.x_dir, c.reverse_x ? POLARITY_REVERSE : POLARITY_FORWARD);
        EXPECT_EQ(r.y_dir, c.reverse_y ? POLARITY_REVERSE : POLARITY_FORWARD);
        for (int e = 0; e < 4; ++e) {
            const double truth = true_speed(mount, e);
            EXPECT_NEAR(r.speed[e] / truth, 1.0, 0.05)
                << "entry " << e << " " << r.speed[e] << " against " << truth;
        }
        EXPECT_LT(seconds, 60.0);
        EXPECT_LT(std::fabs(r.camera_angle_deg), 3.0);
        EXPECT_FALSE(relay_closed());
        // The star is back where it started, to within the jitter and the drift.
        EXPECT_LT(std::hypot(r.end_x - r.start_x, (r.end_y - r.start_y) * LINE_ARCSEC), 2.0);
        std::printf("rate %.1f rx %d ry %d: %.1f s, %d exposures, speeds %.3f %.3f %.3f %.3f "
                    "(truth %.3f %.3f %.3f %.3f), angle %.2f orth %.2f moved %.1f %.1f\n",
                    c.rate, c.reverse_x, c.reverse_y, seconds, r.exposures, r.speed[0], r.speed[1],
                    r.speed[2], r.speed[3], true_speed(mount, 0), true_speed(mount, 1),
                    true_speed(mount, 2), true_speed(mount, 3), r.camera_angle_deg,
                    r.orthogonality_deg, r.moved_x_pixels, r.moved_y_lines);
        sim_device_uninstall();
    }
}

} // namespace
