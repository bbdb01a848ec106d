// A graphics guiding run through the main loop against the simulator's camera in process:
// Go, the box placed, Enter; the log; and the three ways a run ends (Esc, Esc during a
// correction, a camera error), each leaving the focus settings as they were and no relay
// closed.
#include "app/program.h"
#include "camera/relays.h"
#include "camera/serial_port.h"
#include "core/app.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "core/track_box.h"
#include "display/screen_geometry.h"
#include "guiding_run.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/graphics_text.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "sim_device.h"
#include "tests/test_directory.h"
#include "textui/status_messages.h"
#include "tracking/track_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs each test in a directory of its own, where the log is written.
class AutoTrackRun : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        dir_ = test_temp_directory() / ("astrivel-autotrack-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
        setup_.sky = guiding_sky();
        setup_.mount.drift_x_arcsec_per_s = 0.2;
        setup_.mount.drift_y_arcsec_per_s = -0.2;
        setup_.mount.jitter_arcsec = 0.2;
        setup_.settings = [](Settings& s) {
            // Settings from before Go that the run changes and must give back.
            s.Focus_frame_mode = FRAME_HALF;
            s.Focus_contrast = 0;
            s.Focus_delay = UPDATE_AUTOMATIC;
            s.Contrast_background = 7; // the display contrast of the user's images
            s.Contrast_range = 99;
        };
    }
    void TearDown() override {
        sim_device_uninstall();
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    static std::string read_track_log_file(const char* name) {
        std::ifstream in(name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::string log_text() { return read_track_log_file(TRACK_LOG_NAME); }
    static std::string last_message() {
        return status_messages.count == 0 ? "" : status_messages.entries[status_messages.count - 1];
    }
    // The focus settings were given back, the box origin and the zoom kept from the run.
    void expect_view_given_back(int16_t box_pixel, int16_t box_line) {
        EXPECT_EQ(settings.Focus_frame_mode, FRAME_HALF);
        EXPECT_EQ(settings.Focus_contrast, 0);
        EXPECT_EQ(settings.Focus_delay, UPDATE_AUTOMATIC);
        EXPECT_EQ(settings.Contrast_background, 7);
        EXPECT_EQ(settings.Contrast_range, 99);
        EXPECT_EQ(settings.Track_pixel_start, box_pixel);
        EXPECT_EQ(settings.Track_line_start, box_line);
        EXPECT_NE(focus.focus_state, FocusAutoTrackLocated);
        EXPECT_EQ(track_log, nullptr);
        EXPECT_FALSE(relay_closure_pending());
    }

    GuidingRunSetup setup_;
    std::filesystem::path previous_, dir_;
};

TEST_F(AutoTrackRun, EnterStartsTheRunWithItsLogAndEscEndsIt) {
    ASSERT_TRUE(start_guiding_run(setup_));
    EXPECT_EQ(app.app_state, AutoTrack);
    EXPECT_EQ(settings.Focus_frame_mode, FRAME_AUTOTRACK);
    EXPECT_NE(track_log, nullptr);
    EXPECT_EQ(log_text(), TRACK_LOG_HEADER);
    // The box is centred on the star it was placed on.
    EXPECT_NEAR(track_state.box_pixel + 16, track_state.fixed_x, 1.0);
    EXPECT_NEAR(track_state.box_line + 13, track_state.fixed_y, 1.0);
    const int16_t box_pixel = track_state.box_pixel, box_line = track_state.box_line;
    settings.Focus_zoom = 0; // as the Z key of the run does
    EXPECT_GT(guide_for(30), 5);
    EXPECT_EQ(app.app_state, AutoTrack);
    kbd_push(KEY_ESC, 1);
    run_main_loop_pass();
    EXPECT_EQ(app.app_state, Menu);
    expect_view_given_back(box_pixel, box_line);
    EXPECT_EQ(settings.Focus_zoom, 0);
    EXPECT_NE(last_message(), "Tracking aborted.");
}

// On empty sky the box holds only noise: Enter says that no star was found and leaves the
// box on the frame, in both modes, and nothing moves the telescope.
TEST_F(AutoTrackRun, EnterOnEmptySkyFindsNoStarAndSendsNothing) {
    for (const int16_t mode : {TRACK_MODE_FIXED, TRACK_MODE_SCANNING}) {
        setup_.sky.star_count = 0;
        setup_.settings = [mode](Settings& s) { s.Mode = mode; };
        setup_.keys_after_enter = "key Esc\n";           // the box stays: the view waits for a key
        ASSERT_FALSE(start_guiding_run(setup_)) << mode; // (a Scanning run would not end)
        EXPECT_EQ(app.app_state, Focus) << mode;
        EXPECT_EQ(focus.focus_state, FocusLocating) << mode;
        EXPECT_STREQ(focus.focus_message, "Focus:No star found in the box.") << mode;
        run_main_loop_pass();
        EXPECT_EQ(app.app_state, Menu) << mode;
        sim_device_advance();
        EXPECT_TRUE(sim_device.closures.empty()) << mode;
        sim_device_uninstall();
    }
}

// The guide star at a twentieth of a second: some 75 levels of light in all, its brightest
// pixel only some 6 noise spreads up, but its light is kept in nearly every cycle.
TEST_F(AutoTrackRun, AFaintStarAtAShortExposureIsFoundInNearlyEveryCycle) {
    const auto before_go = setup_.settings;
    setup_.settings = [before_go](Settings& s) {
        before_go(s);
        s.Imaging_time = 5;
    };
    setup_.guiding = false; // the cycles without their pulses: more of them
    ASSERT_TRUE(start_guiding_run(setup_));
    EXPECT_GE(guide_for(20), 40);
    kbd_push(KEY_ESC, 1);
    run_main_loop_pass();
    const std::vector<TrackLogLine> lines = read_track_log(log_text()).lines;
    ASSERT_GE(lines.size(), 40u);
    const auto misses = std::count_if(lines.begin(), lines.end(),
                                      [](const TrackLogLine& l) { return l.star_x < 0.0; });
    EXPECT_LE(misses * 20, static_cast<long>(lines.size())) << misses << " of " << lines.size();
}

// Go, then the full frame (f) in place of the AutoTrack frame, then Esc: the settings from
// before Go come back, as at the end of a run.
TEST_F(AutoTrackRun, GoThenFullFrameThenEscGivesTheSettingsBack) {
    ASSERT_TRUE(go_and_locate(setup_));
    const int16_t box_pixel = settings.Track_pixel_start, box_line = settings.Track_line_start;
    kbd_reset(); // (the script's Enter, for a box that is not placed here)
    kbd_push('f', 0);
    run_main_loop_pass();
    ASSERT_EQ(settings.Focus_frame_mode, FRAME_FULL);
    kbd_push(KEY_ESC, 1);
    run_main_loop_pass();
    EXPECT_EQ(app.app_state, Menu);
    expect_view_given_back(box_pixel, box_line);
}

// Presses Esc once while a relay is closed; answers any other key wait with Esc too.
struct EscapeDuringPulse {
    static bool& pressed() {
        static bool done = false;
        return done;
    }
    static void pump(uint32_t, bool wanted) {
        if ((!pressed() && sim_device.camera.relay_closed >= 0) || wanted) {
            pressed() = true;
            kbd_push(KEY_ESC, 1);
        }
    }
};

TEST_F(AutoTrackRun, EscDuringACorrectionAbortsAndTheNextPassEndsTheRun) {
    ASSERT_TRUE(start_guiding_run(setup_));
    const int16_t box_pixel = track_state.box_pixel, box_line = track_state.box_line;
    static FrontEnd front_end;
    front_end.pump = EscapeDuringPulse::pump;
    EscapeDuringPulse::pressed() = false;
    frontend_install(&front_end);
    for (int pass = 0;
         pass < 100000 && last_message() != "Tracking aborted." && app.app_state == AutoTrack;
         ++pass) {
        run_main_loop_pass();
    }
    ASSERT_TRUE(EscapeDuringPulse::pressed());
    // The pulse was cut short: the run is aborted, the Esc still waits.
    EXPECT_EQ(last_message(), "Tracking aborted.");
    EXPECT_EQ(track_log, nullptr);
    EXPECT_EQ(kbd_peek(), KEY_ESC);
    EXPECT_EQ(app.app_state, AutoTrack);
    run_main_loop_pass();
    EXPECT_EQ(app.app_state, Menu);
    expect_view_given_back(box_pixel, box_line);
    sim_device_advance();
    ASSERT_FALSE(sim_device.closures.empty());
    const kv9sim::RelayClosure& cut = sim_device.closures.back();
    EXPECT_EQ(sim_device.camera.relay_closed, -1);
    EXPECT_LT(cut.length_us, 200000); // cancelled within a tick or two of the key
}

TEST_F(AutoTrackRun, CameraErrorEndsTheRunWithTrackingAborted) {
    ASSERT_TRUE(start_guiding_run(setup_));
    const int16_t box_pixel = track_state.box_pixel, box_line = track_state.box_line;
    guide_for(10);
    headless_set_script("key Enter\n"); // for the error's alert
    sim_device.answering = false;
    guide_for(10);
    EXPECT_EQ(app.app_state, Menu);
    EXPECT_EQ(last_message(), "Tracking aborted.");
    expect_view_given_back(box_pixel, box_line);
}

TEST_F(AutoTrackRun, CameraSilentForAMomentIsFoundAgainAndTheRunGoesOn) {
    setup_.settings = [](Settings&) { camera_link.desired_rate = RATE_AUTOMATIC; }; // look again
    ASSERT_TRUE(start_guiding_run(setup_));
    guide_for(5);
    // Silent for two seconds of simulated time from a moment on.
    sim_device.silent_from_us = plat_now_us() + 100000;
    sim_device.silent_until_us = sim_device.silent_from_us + 2000000;
    guide_for(5);
    EXPECT_GT(sim_device.unanswered, 4); // more than one command's four tries went unheard
    EXPECT_GE(guide_for(20), 3);
    EXPECT_EQ(app.app_state, AutoTrack);
    EXPECT_NE(last_message(), "Tracking aborted.");
}

// The text the graphics screen shows on the row at y.
std::string graphics_row_text(int y) {
    std::vector<GraphicsTextChar> shown;
    graphics_text_shown(shown);
    std::string text;
    for (const GraphicsTextChar& c : shown) {
        text += c.y == y ? std::string(1, static_cast<char>(c.ch)) : "";
    }
    return text;
}

TEST_F(AutoTrackRun, RunWithoutALogWhenItCannotBeCreatedSaysSo) {
    std::filesystem::create_directory(TRACK_LOG_NAME); // a directory of that name
    ASSERT_TRUE(start_guiding_run(setup_));
    EXPECT_EQ(track_log, nullptr);
    EXPECT_GE(guide_for(10), 2);
    EXPECT_EQ(app.app_state, AutoTrack);
    EXPECT_EQ(graphics_row_text(screen_geometry.text_height), "Log not written: Is a directory");
}

TEST_F(AutoTrackRun, EachRunKeepsTheLogOfTheRunBefore) {
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(start_guiding_run(setup_));
        EXPECT_GE(guide_for(10), 2);
        kbd_push(KEY_ESC, 1);
        run_main_loop_pass();
        sim_device_uninstall();
    }
    const std::string kept = read_track_log_file("TRACKLOG.001");
    EXPECT_GE(read_track_log(kept).lines.size(), 2u);
    EXPECT_GE(read_track_log(log_text()).lines.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists("TRACKLOG.002"));
    EXPECT_EQ(graphics_row_text(screen_geometry.text_height), "");
}

} // namespace
