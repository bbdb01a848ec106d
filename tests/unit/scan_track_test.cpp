// Guiding in the Scanning mode against the simulator's camera and mount in process: the box
// follows the star while the desired x sweeps, and Esc or an error ends the run.
#include "app/program.h"
#include "app/program_camera.h"
#include "camera/exposure.h"
#include "core/app.h"
#include "core/camera_options.h"
#include "core/settings.h"
#include "core/timing.h"
#include "core/track_box.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "sim_device.h"
#include "textui/message_box.h"
#include "textui/status_messages.h"
#include "textui/text_screen.h"
#include "textui/windows.h"
#include "tracking/scan_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(ScanTrack, BoxFollowsTheStarInsideTheImage) {
    struct Case {
        double x, y;
        int16_t pixel, line;
    };
    const Case cases[] = {
        {100.3, 80.7, 84, 67},    // the box centred on the star: 100.3 - 16 truncated
        {10.2, 5.0, 0, 0},        // -5 and -8 are 0 or less
        {180.0, 160.0, 159, 138}, // the box would leave the image
        {175.4, 151.4, 159, 138}, // 159 + 33 and 138 + 27 just fit; one more would not
    };
    for (const Case& c : cases) {
        const ScanBoxOrigin o = scan_box_origin(c.x, c.y);
        EXPECT_EQ(o.pixel, c.pixel) << c.x;
        EXPECT_EQ(o.line, c.line) << c.y;
    }
    EXPECT_EQ(scan_exposure_wait_ticks(100), 28u); // 1 s: 19 ticks and 9 to spare
    EXPECT_EQ(scan_exposure_wait_ticks(5), 9u);
}

// The info box's corner on the text screen.
constexpr int INFO_LEFT = 15;
constexpr int INFO_TOP = 3;

std::string screen_text(int column, int row, int width) {
    std::string text;
    for (int c = column; c < column + width; ++c) {
        text += static_cast<char>(con_cell(c, row).ch);
    }
    return text;
}

// What the run looked like, sampled while it waited, and the keys pressed at given times.
struct RunWatch {
    struct Sample {
        int64_t t_us;
        double desired_x;
        int16_t box_pixel;
        double true_x; // where the star really was
    };
    static RunWatch& get() {
        static RunWatch w;
        return w;
    }
    std::vector<Sample> samples;
    std::vector<std::pair<uint64_t, uint8_t>> keys; // fake-clock time, key, in order
    std::vector<std::string> steps;                 // the status box's texts seen, each once
    bool alert_seen = false;
    bool esc_in_corrections = false; // Esc once the corrections are under way
    // Keys come at their times, or at once when the program waits for one (the fake clock
    // does not move while it does).
    static void pump(uint32_t, bool key_wanted) {
        RunWatch& w = get();
        if (key_wanted && !w.keys.empty() && !kbd_hit()) {
            w.keys.front().first = 0;
        }
        const std::string step = screen_text(INFO_LEFT + 43, INFO_TOP, 6);
        if (std::find(w.steps.begin(), w.steps.end(), step) == w.steps.end()) {
            w.steps.push_back(step);
        }
        if (w.esc_in_corrections && step == " CORR ") {
            kbd_push(KEY_ESC, 1);
            w.esc_in_corrections = false;
        }
        for (int row = 0; row < 25; ++row) {
            if (screen_text(0, row, 80).find("talking to the camera") != std::string::npos) {
                w.alert_seen = true;
            }
        }
        while (!w.keys.empty() && plat_now_us() >= w.keys.front().first) {
            const uint8_t key = w.keys.front().second;
            if (key == 0) {
                kbd_push_extended(SCAN_UP); // 0 stands for an arrow key
            } else {
                kbd_push(key, key == KEY_ESC ? 1 : 0);
            }
            w.keys.erase(w.keys.begin());
        }
        // From the first cycle's errors on (the desired x is 0 before them).
        if (info_box_is_open() && track_state.desired_x != 0.0) {
            const int64_t t = sim_now_us();
            if (w.samples.empty() || t - w.samples.back().t_us > 200000) {
                w.samples.push_back({t, track_state.desired_x, track_state.box_pixel,
                                     sim_guide_star_position(t).x});
            }
        }
    }
};

class ScanRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        RunWatch::get() = {};
        static FrontEnd front_end;
        front_end.pump = RunWatch::pump;
        frontend_install(&front_end);
        init_text_ui();
        kv9sim::MountOptions mount;
        mount.drift_x_arcsec_per_s = mount.drift_y_arcsec_per_s = 0.0;
        mount.periodic_error_arcsec = 0.0;
        mount.jitter_arcsec = 0.2;
        mount.guide_rate_arcsec_per_s = 7.5;
        kv9sim::SkyOptions sky;
        sky.star_count = 1;
        sky.hot_pixel_count = 0;
        sim_device_install(sky, mount, 21);
        settings.Imaging_time = 30;
        // The full frame on which the user places the box, taken as the run's frames are.
        ASSERT_EQ(take_exposure(grab_exposure_request()), CAMERA_NO_ERROR);
        ASSERT_EQ(grab_image(), CAMERA_NO_ERROR);
        const kv9sim::Star& star = sim_device.camera.sky.stars.front();
        star_x_ = star.x;
        settings.Track_pixel_start = static_cast<int16_t>(std::clamp(star.x - 16.0, 0.0, 159.0));
        settings.Track_line_start = static_cast<int16_t>(std::clamp(star.y - 13.0, 0.0, 138.0));
        settings.Mode = 1;
        settings.X_Min = static_cast<int16_t>(star.x - 8);
        settings.X_Max = static_cast<int16_t>(star.x + 8);
        settings.Y_Center = static_cast<int16_t>(std::lround(star.y));
        settings.Period = 20; // 20 s back and forth: 180 ticks each way
        settings.X_plus_Speed = settings.X_minus_Speed = 750; // the mount's 7.5 pixels a second
        settings.Y_plus_Speed = settings.Y_minus_Speed = 645;
        app.app_state = Menu;
    }
    void TearDown() override {
        sim_device_uninstall();
        reset_program_state();
    }
    static std::string last_message() {
        return status_messages.count == 0 ? "" : status_messages.entries[status_messages.count - 1];
    }
    double star_x_ = 0.0;
};

TEST_F(ScanRunTest, TheStarFollowsTheSweepUntilEsc) {
    const uint64_t start = plat_now_us();
    RunWatch::get().keys = {{start + 50000000, KEY_ESC}, {start + 52000000, 'x'}};
    scan_track_run();
    EXPECT_EQ(last_message(), "Tracking complete.");
    EXPECT_FALSE(info_box_is_open());
    EXPECT_EQ(kbd_queued(), 0); // the Esc, and the key the run waited for after it, are taken
    for (const kv9sim::RelayClosure& c : sim_device.closures) {
        EXPECT_NE(c.relay, kv9sim::LOST_STAR_SIGNAL); // Scanning only rings the bell
    }
    const std::vector<RunWatch::Sample>& samples = RunWatch::get().samples;
    ASSERT_GT(samples.size(), 100u);
    double low = 1e9, high = -1e9;
    int16_t box_low = 999, box_high = -1;
    double worst_lag = 0.0;
    int turns = 0;
    double direction = 0.0; // the last step the desired x made
    for (size_t i = 0; i < samples.size(); ++i) {
        const RunWatch::Sample& s = samples[i];
        low = std::min(low, s.desired_x);
        high = std::max(high, s.desired_x);
        box_low = std::min(box_low, s.box_pixel);
        box_high = std::max(box_high, s.box_pixel);
        if (s.t_us - samples.front().t_us > 5000000) {
            worst_lag = std::max(worst_lag, std::fabs(s.true_x - s.desired_x));
        }
        const double step = i > 0 ? s.desired_x - samples[i - 1].desired_x : 0.0;
        if (step != 0.0) {
            turns += direction * step < 0.0 ? 1 : 0;
            direction = step;
        }
    }
    // The desired x stays between the ends and reaches both, one cycle's step short at most
    // (the samples see it once a cycle); in 50 s of a 20 s period it turns five times.
    EXPECT_GE(low, settings.X_Min - 1e-9);
    EXPECT_LE(high, settings.X_Max + 1e-9);
    EXPECT_LT(low, settings.X_Min + 2.5);
    EXPECT_GT(high, settings.X_Max - 2.5);
    EXPECT_GE(turns, 4);
    EXPECT_LE(turns, 6);
    // The star goes along, a cycle or so behind, and the box follows it.
    EXPECT_LT(worst_lag, 3.5);
    EXPECT_GE(box_high - box_low, 12);
    // Each step named in its turn; no dark step unless it is chosen.
    const std::vector<std::string>& steps = RunWatch::get().steps;
    // (Only the steps that wait can be seen from the waits.)
    for (const char* step : {" EXPO ", " DOWN ", " CORR "}) {
        EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end()) << step;
    }
    EXPECT_EQ(std::find(steps.begin(), steps.end(), " DARK "), steps.end());
}

// Esc during a correction pulse is read at the end of the cycle, and the run then waits for
// one more key. That key may be an arrow: both its codes are taken, so that the menu does
// not get its second code as a key of its own.
// The camera is first asked when its exposure time is over by the host clock, not after
// 19 ticks to the second and 9 more (1.59 s of a 1 s exposure): the wait ends as soon as
// the camera has read the frame out.
TEST_F(ScanRunTest, TheExposureWaitEndsWhenTheCameraIsDone) {
    settings.Imaging_time = 100;
    const uint64_t start_us = plat_now_us();
    ASSERT_EQ(scan_expose(), CAMERA_NO_ERROR);
    const auto took_us = static_cast<int64_t>(plat_now_us() - start_us);
    const int64_t done_us = 1000000 + sim_device.camera.timing.readout_full_us;
    EXPECT_GE(took_us, done_us);
    EXPECT_LT(took_us, done_us + 30000); // and the exchanges
}

TEST_F(ScanRunTest, TheKeyAfterEscIsTakenWholeWhenItIsAnArrow) {
    RunWatch::get().esc_in_corrections = true;
    RunWatch::get().keys = {{UINT64_MAX, 0}}; // pressed when the run waits for it
    scan_track_run();
    EXPECT_EQ(last_message(), "Tracking complete.");
    EXPECT_TRUE(RunWatch::get().keys.empty()); // the run waited for the arrow
    EXPECT_EQ(kbd_queued(), 0);
}

TEST_F(ScanRunTest, ADarkStepWhenChosenAndAnErrorAbortsTheRunWithItsAlert) {
    camera_options.dark_subtract = 1;
    const uint64_t start = plat_now_us();
    // The camera falls silent after a few cycles; the Alert that follows waits for a key.
    RunWatch::get().keys = {{start + 60000000, 'x'}};
    struct Silence {
        static void pump(uint32_t timeout, bool wanted) {
            if (plat_now_us() > silence_at()) {
                sim_device.answering = false;
            }
            RunWatch::pump(timeout, wanted);
        }
        static uint64_t& silence_at() {
            static uint64_t t = 0;
            return t;
        }
    };
    Silence::silence_at() = start + 5000000;
    static FrontEnd front_end;
    front_end.pump = Silence::pump;
    frontend_install(&front_end);
    scan_track_run();
    camera_options.dark_subtract = 0;
    EXPECT_EQ(last_message(), "Tracking aborted.");
    for (int i = 0; i < status_messages.count; ++i) {
        EXPECT_STRNE(status_messages.entries[i], "Tracking complete.");
    }
    const std::vector<std::string>& steps = RunWatch::get().steps;
    EXPECT_NE(std::find(steps.begin(), steps.end(), " DARK "), steps.end());
    EXPECT_TRUE(RunWatch::get().alert_seen);
    EXPECT_EQ(kbd_queued(), 0); // the Alert took the key
}

} // namespace
