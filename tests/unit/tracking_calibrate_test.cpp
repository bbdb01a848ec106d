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

// What the relays' moves add up to at time t, in pixels and lines: the mount's pointing
// with its moves against the same without them.
PointingPixels relays_net_move(int64_t t_us) {
    kv9sim::Mount still = sim_device.camera.mount;
    still.moves.clear();
    const kv9sim::Pointing with = kv9sim::mount_pointing(sim_device.camera.mount, t_us);
    const kv9sim::Pointing without = kv9sim::mount_pointing(still, t_us);
    return {with.x_arcsec - without.x_arcsec, (with.y_arcsec - without.y_arcsec) / LINE_ARCSEC};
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
        const CalibrationResult r = run();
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
        // The star is back where it started but for the mount's own drift: the relays' moves
        // undo each other to within a pixel or so.
        const PointingPixels net = relays_net_move(sim_now_us());
        EXPECT_LT(std::hypot(net.x, net.y * LINE_ARCSEC), 1.5);
        sim_device_uninstall();
    }
}

// The settings as the configuration file holds them.
std::string settings_text() { return format_config(); }

TEST_F(Calibration, RelaysThatDoNotMoveTheStarAreNamed) {
    struct Case {
        double rates[4];
        const char* message;
    };
    const Case cases[] = {
        {{3, 3, 0, 0}, "The Y relays did not move the star: check the cable."},
        {{0, 0, 3, 3}, "The X relays did not move the star: check the cable."},
        {{3, 0, 3, 3}, "The X- relay did not move the star: check the cable."},
    };
    for (const Case& c : cases) {
        kv9sim::MountOptions mount;
        for (int r = 0; r < 4; ++r) {
            mount.relay_rate_arcsec_per_s[r] = c.rates[r];
        }
        install(mount);
        const std::string before = settings_text();
        const CalibrationResult& r = run();
        EXPECT_EQ(r.status, CalibrationFailed);
        EXPECT_STREQ(r.message, c.message);
        EXPECT_EQ(settings_text(), before);
        EXPECT_FALSE(relay_closed());
        sim_device_uninstall();
    }
}

TEST_F(Calibration, ACameraTurnedAgainstTheMountIsMeasuredAndReportedPastFifteenDegrees) {
    struct Case {
        double angle_deg;
        CalibrationStatus status;
    };
    for (const Case c : {Case{8.0, CalibrationComplete}, Case{-25.0, CalibrationTurned}}) {
        kv9sim::MountOptions mount;
        mount.guide_rate_arcsec_per_s = 3.0;
        mount.camera_angle_deg = c.angle_deg;
        install(mount);
        const CalibrationResult& r = run();
        SCOPED_TRACE(r.message);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NEAR(r.camera_angle_deg, c.angle_deg, 1.5);
        EXPECT_NEAR(r.orthogonality_deg, 0.0, 2.0);
        if (c.status == CalibrationTurned) {
            EXPECT_NE(std::strstr(r.message, "turned -2"), nullptr);
            EXPECT_NE(std::strstr(r.message, "calibrate again"), nullptr);
        }
        sim_device_uninstall();
    }
}

// A front end that presses a key at a time of the fake clock, and answers a question or an
// alert with another, keeping the screen it was asked on.
struct TimedKeys {
    static inline uint64_t at_us = 0;
    static inline int key = 0;
    static inline int answer = 0;
    static inline std::string asked_on;
    static void pump(uint32_t, bool wanted) {
        if (at_us != 0 && plat_now_us() >= at_us) {
            at_us = 0;
            kbd_push(static_cast<uint8_t>(key), key == KEY_ESC ? 1 : 0);
        }
        if (wanted) {
            asked_on += con_dump_text();
            kbd_push(static_cast<uint8_t>(answer), 0);
        }
    }
    static void install(uint64_t at, int k, int a) {
        static FrontEnd front_end;
        front_end.pump = pump;
        at_us = at;
        key = k;
        answer = a;
        asked_on.clear();
        frontend_install(&front_end);
    }
};

// What ends a calibration in the middle: Esc at a time, or at the X+ relay's second step the
// camera falling silent or the star fading away (clouds).
enum class Ending { EscAt8s, EscAt2s, SilentCamera, StarFades };

void end_at_second_step(void* context, const CalibrationNotice& n) {
    if (n.kind != CalibrationStep || n.step != 2) {
        return;
    }
    if (*static_cast<Ending*>(context) == Ending::SilentCamera) {
        sim_device.answering = false;
    } else {
        sim_device.camera.sky.stars.front().adu_per_s = 0;
    }
}

TEST_F(Calibration, EscALostStarOrASilentCameraEndItWithTheRelaysOpenAndNothingChanged) {
    struct Case {
        Ending ending;
        CalibrationStatus status;
        const char* message;
    };
    // 8 s in: during the X+ relay's third closure at 1 arcsec/s; 2 s in: during an exposure.
    const Case cases[] = {
        {Ending::EscAt8s, CalibrationAborted, "Calibration stopped"},
        {Ending::EscAt2s, CalibrationAborted, "Calibration stopped"},
        {Ending::SilentCamera, CalibrationFailed, "The camera failed"},
        {Ending::StarFades, CalibrationFailed, "The star was lost"},
    };
    for (Case c : cases) {
        install(mount_at(1.0, false, false));
        const std::string before = settings_text();
        const uint64_t start = plat_now_us();
        const double esc_s = c.ending == Ending::EscAt8s ? 8.0 : 2.0;
        const bool esc = c.ending == Ending::EscAt8s || c.ending == Ending::EscAt2s;
        TimedKeys::install(esc ? start + uint64_t(esc_s * 1e6) : 0, KEY_ESC, 0);
        const CalibrationResult& r =
            run(esc ? CalibrationListener{} : CalibrationListener{&c.ending, end_at_second_step});
        SCOPED_TRACE(r.message);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(std::string(r.message).rfind(c.message, 0), 0u);
        EXPECT_EQ(settings_text(), before);
        sim_device.answering = true;
        sim_device_advance();
        EXPECT_FALSE(relay_closed());
        if (c.ending == Ending::EscAt8s) {
            // The closure under way was cut short when Esc came.
            ASSERT_FALSE(sim_device.closures.empty());
            const kv9sim::RelayClosure& last = sim_device.closures.back();
            EXPECT_EQ(last.relay, kv9sim::RELAY_X_PLUS);
            EXPECT_NEAR((last.start_us + last.length_us) / 1e6, 8.0, 0.2);
        }
        EXPECT_EQ(r.camera_error != CAMERA_NO_ERROR, c.ending == Ending::SilentCamera);
        kbd_reset();
        sim_device_uninstall();
    }
}

std::string last_message() {
    return status_messages.count == 0 ? "" : status_messages.entries[status_messages.count - 1];
}

TEST_F(Calibration, TheMenuShowsTheFiguresAndStoresThemOnlyWhenTold) {
    for (const int answer : {'n', 'y'}) {
        const kv9sim::MountOptions mount = mount_at(7.5, false, true);
        install(mount);
        const std::string before = settings_text();
        TimedKeys::install(0, 0, answer);
        calibrate_command();
        EXPECT_NE(TimedKeys::asked_on.find("Store the speeds and polarities? (Y/N)"),
                  std::string::npos);
        EXPECT_NE(TimedKeys::asked_on.find("Y relays Reverse"), std::string::npos);
        EXPECT_NE(TimedKeys::asked_on.find("pixels/s"), std::string::npos);
        if (answer == 'n') {
            EXPECT_EQ(settings_text(), before);
            EXPECT_EQ(last_message(), "Calibration not stored.");
        } else {
            EXPECT_EQ(last_message(), "Calibration stored.");
            EXPECT_EQ(settings.X_Dir, POLARITY_FORWARD);
            EXPECT_EQ(settings.Y_Dir, POLARITY_REVERSE);
            EXPECT_NEAR(settings.X_plus_Speed, 750, 750 * 0.05);
            EXPECT_NEAR(settings.Y_minus_Speed, true_speed(mount, 3) * 100, 0.05 * 6.4 * 100);
        }
        sim_device_uninstall();
    }
}

} // namespace
