// Focus mode against the in-process camera on the fake clock: the camera window of each
// frame mode, the cycle from exposure to the frame on the screen, the keys with their bells,
// the locate box and its limits, and the Track nudge through the relays.
#include "camera_test_peer.h"
#include "core/app.h"
#include "core/camera_options.h"
#include "core/data_buffer.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "core/timing.h"
#include "display/graphics_mode.h"
#include "display/render.h"
#include "display/screen_geometry.h"
#include "focus/focus_cycle.h"
#include "focus/focus_geometry.h"
#include "focus/focus_guiding.h"
#include "focus/focus_keys.h"
#include "focus/focus_screen.h"
#include "imaging_test_support.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/graphics.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// The helpers below match this number against the fourth byte of a packet, both in reads, which
// start with 0x02, and in sets, which start with 0x01.
constexpr uint8_t REG_RELAYS = 0x2F;
constexpr uint8_t REG_READOUT_START = 0x32;
constexpr uint8_t REG_READOUT_WIDTH = 0x33;

// The line requests sent, as sensor line numbers.
std::vector<int> requested_lines() {
    std::vector<int> lines;
    for (const SentPacket& s : test_camera.sent) {
        if (s.bytes.size() == 2) {
            lines.push_back(s.bytes[0] - 0x40);
        }
    }
    return lines;
}

// The sets of a register, each as its data bytes.
std::vector<Bytes> sets_of(uint8_t command) {
    // A set has five bytes before its data and one after it, so a 7-byte packet yields one data
    // byte. The size check of at least 6 keeps the two iterators in order; exactly 6 bytes yield
    // an empty entry.
    std::vector<Bytes> out;
    for (const SentPacket& s : test_camera.sent) {
        if (s.bytes.size() >= 6 && s.bytes[0] == 0x01 && s.bytes[3] == command) {
            out.emplace_back(s.bytes.begin() + 5, s.bytes.end() - 1);
        }
    }
    return out;
}

// The relay register reads back open at once.
void relay_reads_back_open() {
    // Returning true hands the peer this reply, one zero data byte, for a 6-byte read of the relay
    // register. False is returned for all other packets.
    test_camera.override_reply = [](const Bytes& p, std::vector<PeerByte>& reply) {
        if (p.size() == 6 && p[0] == 0x02 && p[3] == REG_RELAYS) {
            reply = clean(data_reply({0}));
            return true;
        }
        return false;
    };
}

class FocusMode : public ::testing::Test {
  protected:
    void SetUp() override {
        imaging_test::install_camera_and_screen();
        headless_set_script("key Enter\nkey Enter\nkey Enter\n"); // for an error's alert
        // In hundredths of a second, as the 2 s exposure set by 200 further down shows, so these
        // tests expose for 0.1 s unless they change it.
        settings.Imaging_time = 10;
        // Every pixel of every line has the same value, so a whole frame is drawn in one colour.
        // The locate box test depends on that when it compares single pixels.
        test_camera.line_pixels = [](int, int, int width) {
            return Bytes(static_cast<size_t>(width), 200);
        };
    }
    void TearDown() override { peer_uninstall(); }

    // Enters focus mode in a frame mode, as the Focus form does.
    void enter(int16_t mode, int16_t update = UPDATE_MANUAL) {
        settings.Focus_frame_mode = mode;
        settings.Focus_delay = update;
        // The three modes with a movable box first need a whole frame to place the box on, so they
        // start by awaiting one. The other modes run at once.
        focus.focus_state = mode == FRAME_QUARTER || mode == FRAME_TRACK || mode == FRAME_AUTOTRACK
                                ? FocusAwaitingFrame
                                : FocusRunning;
        ASSERT_EQ(focus_begin(), 1);
        // Drops the packets sent while starting, so that counts and line lists in the tests begin
        // with the first step of the cycle.
        test_camera.sent.clear();
    }

    // Steps the cycle until done() holds, letting the fake clock run through the exposure
    // waits; fails when the cycle returns an error or never gets there.
    void step_until(const std::function<bool()>& done) {
        // done() is checked before each step, so nothing is stepped when it already holds. The
        // bound turns a cycle that never gets there into a failure instead of a hang.
        for (int i = 0; i < 20000 && !done(); ++i) {
            const FocusIdle idle = focus_idle();
            // Jumps straight to the wake time rather than spinning through the wait. The
            // comparison comes first because the difference is only meaningful while the wake time
            // is still ahead.
            if (idle.wait == FocusWait::clock && idle.wake_us > plat_now_us()) {
                plat_fake_advance_us(idle.wake_us - plat_now_us());
            }
            // ASSERT macros return without a value, so this helper has to stay void. A failure
            // here leaves the helper, not the test that called it.
            ASSERT_EQ(focus_step(), CAMERA_NO_ERROR);
        }
        ASSERT_TRUE(done());
    }

    // Runs the cycle on to the end of the next frame.
    void one_frame() {
        // Called just after a finished frame, the cycle still stands at CycleFrameDone, and
        // without this first wait the old frame would pass for the new one. A paused cycle never
        // leaves that step, so a test in manual update must press Space before its next frame.
        step_until([] { return focus.focus_cycle_step != CycleFrameDone; });
        step_until([] { return focus.focus_cycle_step == CycleFrameDone; });
    }

    static int poll_key(int key) {
        // Tests write an extended key as FOCUS_EXTENDED_KEY plus its scan code. The offset is
        // taken off again here and the scan code goes in by the extended path, while smaller
        // values are pushed as plain characters.
        if (key >= FOCUS_EXTENDED_KEY) {
            kbd_push_extended(static_cast<uint8_t>(key - FOCUS_EXTENDED_KEY));
        } else {
            kbd_push(static_cast<uint8_t>(key), 0);
        }
        // The result is 0 when focus mode goes on and 1 when the key ends it, as Esc does, or
        // Enter on an AutoTrack box that holds a star.
        return focus_poll_key();
    }
};

TEST(FocusGeometry, CameraWindowByFrameModeAndState) {
    struct Case {
        const char* rule;
        int16_t mode;
        int16_t state;
        CameraWindow window;
    };
    // Windows are written as first line, line count, first pixel, pixel count. A box mode gets its
    // small window only in its own located state; in any other state it reads the whole sensor, as
    // the last case shows by pairing AutoTrack with the quarter's state.
    const Case cases[] = {
        {"full", FRAME_FULL, FocusRunning, {0, 165, 0, 192}},
        {"half: the top 82 lines", FRAME_HALF, FocusRunning, {0, 82, 0, 192}},
        {"low resolution", FRAME_LOW_RES, FocusRunning, {0, 83, 0, 96}},
        {"spot, before the peak moves it", FRAME_SPOT, FocusRunning, {0, 27, 0, 33}},
        {"quarter located: at its origin", FRAME_QUARTER, FocusQuarterLocated, {41, 83, 48, 96}},
        {"quarter before locating: full", FRAME_QUARTER, FocusAwaitingFrame, {0, 165, 0, 192}},
        {"track located: at the box origin", FRAME_TRACK, FocusTrackLocated, {67, 27, 80, 33}},
        {"track while locating: full", FRAME_TRACK, FocusLocating, {0, 165, 0, 192}},
        {"autotrack located", FRAME_AUTOTRACK, FocusAutoTrackLocated, {67, 27, 80, 33}},
        {"autotrack mode with a quarter state: full",
         FRAME_AUTOTRACK,
         FocusQuarterLocated,
         {0, 165, 0, 192}},
    };
    for (const Case& c : cases) {
        // The first pair is the quarter origin and the second the track origin, line before pixel.
        // The four numbers differ, so a mixed-up pair shows in the result. The quarter at 41, 48
        // is centred: 41 + 83 + 41 = 165 lines and 48 + 96 + 48 = 192 pixels.
        const CameraWindow w = focus_window_for(c.mode, c.state, 41, 48, 67, 80);
        EXPECT_EQ(w.line, c.window.line) << c.rule;
        EXPECT_EQ(w.lines, c.window.lines) << c.rule;
        EXPECT_EQ(w.pixel, c.window.pixel) << c.rule;
        EXPECT_EQ(w.pixels, c.window.pixels) << c.rule;
    }
    // Origins from a hand-edited configuration are kept on the sensor.
    const CameraWindow w = focus_window_for(FRAME_TRACK, FocusTrackLocated, 0, 0, 200, -5);
    EXPECT_EQ(w.line, 136);
    EXPECT_EQ(w.pixel, 0);
}

TEST(FocusGeometry, LocateBoxMovesByTenOrOneWithinItsLimits) {
    // Each direction has a digit and a letter that move by ten, and this table takes two of each.
    // Their counterparts '2' for down, 'i' for up and 'k' for right are used in later tests.
    const int up = '8';
    const int down = 'm';
    const int left = 'j';
    const int right = '6';
    const int arrow_up = FOCUS_EXTENDED_KEY + SCAN_UP;
    const int arrow_right = FOCUS_EXTENDED_KEY + SCAN_RIGHT;
    struct Case {
        const char* rule;
        int big;
        BoxOrigin from;
        int key;
        BoxOrigin to;
    };
    const Case cases[] = {
        {"up by ten", 1, {41, 48}, up, {31, 48}},
        {"up stops at line 1", 1, {5, 48}, up, {1, 48}},
        {"quarter down stops at line 82", 1, {78, 48}, down, {82, 48}},
        {"quarter right stops at pixel 96", 1, {41, 90}, right, {41, 96}},
        {"left stops at pixel 0", 0, {67, 4}, left, {67, 0}},
        {"track down stops at line 136", 0, {130, 80}, down, {136, 80}},
        {"track right stops at pixel 159", 0, {67, 155}, right, {67, 159}},
        {"arrows move by one", 0, {67, 80}, arrow_up, {66, 80}},
        {"an arrow at the limit stays", 0, {67, 159}, arrow_right, {67, 159}},
        {"other keys do not move it", 0, {67, 80}, 'x', {67, 80}},
    };
    for (const Case& c : cases) {
        // The first argument picks the box size, 1 for the quarter and 0 for the track box, and
        // with it the limits.
        const BoxOrigin o = moved_box_origin(c.big, c.from, c.key);
        EXPECT_EQ(o.line, c.to.line) << c.rule;
        EXPECT_EQ(o.pixel, c.to.pixel) << c.rule;
    }
}

TEST_F(FocusMode, FullFrameIsDrawnLineByLineExceptTheSensorsFirstAndLastLines) {
    // On the 640 x 350 screen a line covers two rows, and the frame border only one of the
    // first and the last line's rows.
    settings.Video_card = 1;
    // The mode is chosen from the card setting, so this has to come after the setting and before
    // focus mode starts drawing.
    select_graphics_mode();
    enter(FRAME_FULL);
    const uint32_t bells = text_screen.bell_count;
    one_frame();
    // All 165 lines are requested, including the first and the last, which are not drawn.
    EXPECT_EQ(requested_lines().size(), 165u);
    const ScreenGeometry& g = screen_geometry;
    // Twenty pixels in from the left edge, so the side border is not what gets read.
    const int x = g.image_left + 20;
    EXPECT_NE(gr_get_pixel(x, g.image_top + 2), 0); // line 1
    EXPECT_EQ(gr_get_pixel(x, g.image_top + 0), 0);
    EXPECT_EQ(gr_get_pixel(x, g.image_top + 1), g.max_colour); // the border
    EXPECT_EQ(gr_get_pixel(x, g.image_top + 164 * 2), g.max_colour);
    EXPECT_EQ(gr_get_pixel(x, g.image_top + 164 * 2 + 1), 0);
    // Manual update: the frame ends paused, with a bell.
    EXPECT_EQ(focus.focus_paused, 1);
    EXPECT_STREQ(focus.focus_message, FOCUS_PAUSED);
    EXPECT_EQ(text_screen.bell_count, bells + 1);
    EXPECT_EQ(data_buffer.data_present, 1);
    // Paused, the cycle waits for a key; Space starts the next exposure.
    EXPECT_EQ(focus_idle().wait, FocusWait::key);
    // A step taken while paused succeeds but does not move the cycle on.
    EXPECT_EQ(focus_step(), CAMERA_NO_ERROR);
    EXPECT_EQ(focus.focus_cycle_step, CycleFrameDone);
    EXPECT_EQ(poll_key(' '), 0);
    EXPECT_EQ(focus.focus_paused, 0);
    step_until([] { return focus.focus_cycle_step == CycleAwaitExposure; });
    EXPECT_STREQ(focus.focus_message, FOCUS_TAKING_EXPOSURE);
}

// The camera is first asked when its exposure time is over by the host clock; a camera that
// stays busy times out no sooner than after 19 ticks to the second, 3 ticks and 18 more.
TEST_F(FocusMode, ExposureWaitEndsWhenTheCameraTimeIsOverThenTheStatusUntilTheTimeOut) {
    settings.Imaging_time = 200; // 2 s
    enter(FRAME_FULL);
    EXPECT_EQ(focus_step(), CAMERA_NO_ERROR);
    EXPECT_EQ(focus.focus_cycle_step, CycleAwaitExposure);
    const uint64_t started_us = plat_now_us();
    // 2 s at 19 ticks is 38, and 3 more make 41.
    EXPECT_EQ(focus.exposure_wait_ticks, 41u);
    const FocusIdle idle = focus_idle();
    ASSERT_EQ(idle.wait, FocusWait::clock);
    // The wake time is the plain exposure time on the host clock, without the extra ticks that
    // belong only to the time-out.
    EXPECT_EQ(idle.wake_us, started_us + 2000000);
    test_camera.sent.clear();
    EXPECT_EQ(focus_step(), CAMERA_NO_ERROR);
    EXPECT_EQ(count_packets(0x02, 0x2E), 0); // not asked before the time has run
    // Stops one microsecond short of the wake time, to show that the status is not read even then.
    // The single microsecond added next makes the time complete.
    plat_fake_advance_us(idle.wake_us - 1 - plat_now_us());
    EXPECT_EQ(focus_step(), CAMERA_NO_ERROR);
    EXPECT_EQ(count_packets(0x02, 0x2E), 0);
    plat_fake_advance_us(1);
    // From here the status reads busy, with far more busy replies than the loop can use up, so
    // only the time-out can end the wait.
    test_camera.busy_bits = 0x10;
    test_camera.busy_status_replies = 1000000;
    // The test itself does not advance the clock in this loop, so the ticks counted are those that
    // pass within the calls.
    while (focus.focus_cycle_step == CycleAwaitExposure) {
        ASSERT_EQ(focus_step(), CAMERA_NO_ERROR);
        const uint32_t ticks = tick_count() - focus.exposure_started;
        if (focus.focus_cycle_step == CycleAwaitExposure) {
            continue;
        }
        // 41 + 1 + 18 is 60, so the time-out must fall on tick 61 or 62. The extra tick allows for
        // the start lying partway through a tick.
        EXPECT_GT(ticks, 41u + 1u + 18u) << "timed out sooner than the text's wait";
        EXPECT_LE(ticks, 41u + 1u + 18u + 2u);
    }
    EXPECT_GE(count_packets(0x02, 0x2E), 2);
    test_camera.busy_status_replies = 0;
}

TEST_F(FocusMode, ExposureTimeOutStartsAgainSilentlyOtherErrorsEndFocusWithTheErrorBox) {
    enter(FRAME_FULL);
    test_camera.busy_bits = 0x20;
    test_camera.busy_status_replies = 1000000;
    const uint32_t bells = text_screen.bell_count;
    step_until([] { return focus.focus_cycle_step == CycleAwaitExposure; });
    // The camera never reports ready: after 18 ticks a new exposure starts, unreported.
    step_until([] {
        // Sent packets were cleared in enter(), so the first exposure counts one and a second
        // start command can only come from the restart.
        return count_packets(0x01, 0x2E) >= 2 && focus.focus_cycle_step == CycleAwaitExposure;
    });
    EXPECT_EQ(app.focus_active, 1);
    EXPECT_EQ(app.app_state, Focus);
    EXPECT_EQ(text_screen.bell_count, bells);

    // Now the camera stops answering altogether, which is a failed exchange and not an exposure
    // that runs long. This error is returned and ends focus mode.
    test_camera.powered = false;
    CameraError result = CAMERA_NO_ERROR;
    // Each turn lets 0.1 s pass, so the error has 10 s of fake time to appear before the loop
    // gives up.
    for (int i = 0; i < 100 && result == CAMERA_NO_ERROR; ++i) {
        plat_fake_advance_us(100000);
        result = focus_step();
    }
    EXPECT_EQ(result, CAMERA_TIME_OUT);
    EXPECT_EQ(app.focus_active, 0);
    EXPECT_EQ(app.app_state, Menu);
    EXPECT_FALSE(graphics.showing);
    // Counted from before the silent restart, so this one bell is the alert's alone. The alert is
    // answered by an Enter from the script in SetUp.
    EXPECT_EQ(text_screen.bell_count, bells + 1); // the alert's bell
}

TEST_F(FocusMode, SpotWindowFollowsThePeakAndStaysOnTheSensor) {
    enter(FRAME_SPOT);
    // The second number is the peak's pixel and the third its line. The 33 by 27 window is centred
    // on it and then kept on the sensor: 5 - 16 = -11 becomes 0, and 160 - 13 = 147 becomes 138,
    // the last start that leaves room for 27 lines.
    test_camera.peak_result = {230, 5, 160};
    one_frame();
    EXPECT_EQ(focus.window_pixel, 0);
    EXPECT_EQ(focus.window_line, 138);
    std::vector<int> want;
    for (int line = 138; line <= 164; ++line) {
        want.push_back(line);
    }
    EXPECT_EQ(requested_lines(), want);
    EXPECT_EQ(sets_of(REG_READOUT_START).back(), Bytes{0});
    EXPECT_EQ(sets_of(REG_READOUT_WIDTH).back(), Bytes{33});

    // The first frame ended paused under manual update, so the second needs this key.
    ASSERT_EQ(poll_key(' '), 0);
    test_camera.peak_result = {230, 100, 60};
    test_camera.sent.clear();
    one_frame();
    // Away from the edges the window is simply centred: 100 - 16 = 84 and 60 - 13 = 47. The origin
    // of the window before it is kept in prev_spot_pixel and prev_spot_line.
    EXPECT_EQ(focus.window_pixel, 84);
    EXPECT_EQ(focus.window_line, 47);
    EXPECT_EQ(focus.prev_spot_pixel, 0);
    EXPECT_EQ(focus.prev_spot_line, 138);
    EXPECT_EQ(requested_lines().front(), 47);
    EXPECT_EQ(sets_of(REG_READOUT_START).back(), Bytes{84});
}

TEST_F(FocusMode, KeysThatDoNotApplyRingTheBellAndChangeNothing) {
    struct Case {
        const char* rule;
        int16_t mode;
        int16_t state;
        int key;
    };
    const Case cases[] = {
        {"f in Full", FRAME_FULL, FocusRunning, 'f'},
        {"h outside Full", FRAME_HALF, FocusRunning, 'h'},
        {"t outside Full", FRAME_SPOT, FocusRunning, 't'},
        {"z before a box is placed", FRAME_FULL, FocusRunning, 'z'},
        {"Enter while not locating", FRAME_QUARTER, FocusQuarterLocated, KEY_ENTER},
        {"an arrow in Full", FRAME_FULL, FocusRunning, FOCUS_EXTENDED_KEY + SCAN_LEFT},
        {"a digit key in Quarter", FRAME_QUARTER, FocusQuarterLocated, '8'},
        {"an unknown letter", FRAME_FULL, FocusRunning, 'w'},
        {"a function key", FRAME_FULL, FocusRunning, FOCUS_EXTENDED_KEY + SCAN_F1},
    };
    for (const Case& c : cases) {
        // Mode and state are set directly, without enter(), so no cycle runs and each packet found
        // below would come from the key itself.
        settings.Focus_frame_mode = c.mode;
        focus.focus_state = c.state;
        // An accepted frame key puts the cycle back to CycleAnnounce, so starting from a different
        // step makes an unwanted restart visible.
        focus.focus_cycle_step = CycleAwaitExposure;
        const uint32_t bells = text_screen.bell_count;
        EXPECT_EQ(poll_key(c.key), 0) << c.rule;
        EXPECT_EQ(text_screen.bell_count, bells + 1) << c.rule;
        EXPECT_EQ(settings.Focus_frame_mode, c.mode) << c.rule;
        EXPECT_EQ(focus.focus_state, c.state) << c.rule;
        EXPECT_EQ(focus.focus_cycle_step, CycleAwaitExposure) << c.rule;
        EXPECT_TRUE(test_camera.sent.empty()) << c.rule;
    }
}

TEST_F(FocusMode, SpacePausesInAutomaticModeAndOnlyResumesInManualMode) {
    enter(FRAME_FULL, UPDATE_AUTOMATIC);
    // A message unlike the paused one, to show that pausing saves the text and resuming puts it
    // back.
    focus.focus_message = FOCUS_DOWNLOADING;
    EXPECT_EQ(poll_key(' '), 0);
    EXPECT_EQ(focus.focus_paused, 1);
    EXPECT_STREQ(focus.focus_message, FOCUS_PAUSED);
    EXPECT_EQ(app.status_line_dirty, 1);
    EXPECT_EQ(poll_key(' '), 0);
    EXPECT_EQ(focus.focus_paused, 0);
    EXPECT_STREQ(focus.focus_message, FOCUS_DOWNLOADING);

    // The cycle is not paused at this point, so in manual update Space has nothing to resume. It
    // is still a valid key, hence no bell.
    settings.Focus_delay = UPDATE_MANUAL;
    const uint32_t bells = text_screen.bell_count;
    EXPECT_EQ(poll_key(' '), 0);
    EXPECT_EQ(focus.focus_paused, 0);
    EXPECT_EQ(text_screen.bell_count, bells);
    // "u" switches the update mode.
    EXPECT_EQ(poll_key('U'), 0);
    // The capital letter is taken like the small one.
    EXPECT_EQ(settings.Focus_delay, UPDATE_AUTOMATIC);
}

TEST_F(FocusMode, FrameKeysFromFullRestartWithTheNewWindow) {
    enter(FRAME_FULL);
    one_frame();
    ASSERT_EQ(poll_key('h'), 0);
    EXPECT_EQ(settings.Focus_frame_mode, FRAME_HALF);
    // The key also ends the pause that followed the frame: the cycle starts over with the new
    // window and needs no Space.
    EXPECT_EQ(focus.focus_cycle_step, CycleAnnounce);
    EXPECT_EQ(focus.window_lines, 82);
    ASSERT_EQ(poll_key('f'), 0);
    EXPECT_EQ(settings.Focus_frame_mode, FRAME_FULL);
    EXPECT_EQ(focus.window_lines, 165);
    ASSERT_EQ(poll_key('l'), 0);
    EXPECT_EQ(focus.window_pixels, 96);
    // Back to Full before the contrast key, which changes the setting and the view option
    // together.
    ASSERT_EQ(poll_key('f'), 0);
    ASSERT_EQ(poll_key('c'), 0);
    EXPECT_EQ(settings.Focus_contrast, 1);
    EXPECT_EQ(view_options.auto_contrast, 1);
}

TEST_F(FocusMode, QuarterOnAShownFrameLocatesAtOnceDuringAnExposureItWaitsForTheFrame) {
    enter(FRAME_FULL);
    one_frame();
    ASSERT_EQ(poll_key('q'), 0);
    // A finished frame is on the screen, so the box can be placed on it straight away and no new
    // exposure is taken.
    EXPECT_EQ(focus.focus_state, FocusLocating);
    EXPECT_STREQ(focus.focus_message, FOCUS_LOCATE);
    EXPECT_EQ(focus.locate_big, 1);
    EXPECT_EQ(focus_idle().wait, FocusWait::key);

    ASSERT_EQ(poll_key('f'), 0);
    // Under manual update Space resumes a paused cycle and otherwise does nothing, so the next
    // frame starts whichever way 'f' left it.
    ASSERT_EQ(poll_key(' '), 0);
    step_until([] { return focus.focus_cycle_step == CycleAwaitExposure; });
    ASSERT_EQ(poll_key('t'), 0);
    // The exposure under way has no picture to place a box on yet, so locating begins only when
    // its frame is done.
    EXPECT_EQ(focus.focus_state, FocusAwaitingFrame);
    one_frame();
    EXPECT_EQ(focus.focus_state, FocusLocating);
    EXPECT_EQ(focus.focus_paused, 0); // locating, not paused
    EXPECT_EQ(focus.locate_big, 0);
    // The box first appears at the origin kept in the settings, so an earlier placing is where the
    // next one starts.
    EXPECT_EQ(focus.locate_line, settings.Track_line_start);
}

TEST_F(FocusMode, ContrastKeyWhileLocatingTakesANewWholeFrameToLocateOn) {
    enter(FRAME_QUARTER);
    one_frame();
    ASSERT_EQ(focus.focus_state, FocusLocating);
    ASSERT_EQ(poll_key('c'), 0);
    EXPECT_EQ(settings.Focus_contrast, 1);
    EXPECT_EQ(focus.focus_state, FocusAwaitingFrame);
    test_camera.sent.clear();
    one_frame();
    // The mode is still Quarter, but without a placed box the whole sensor is read again.
    EXPECT_EQ(requested_lines().size(), 165u);
    EXPECT_EQ(focus.focus_state, FocusLocating);
    EXPECT_STREQ(focus.focus_message, FOCUS_LOCATE);
}

TEST_F(FocusMode, EnterPlacesTheQuarterWindowWhereTheBoxWasMoved) {
    settings.Focus_line_start = 41;
    settings.Focus_pixel_start = 48;
    enter(FRAME_QUARTER);
    one_frame();
    ASSERT_EQ(focus.focus_state, FocusLocating);
    ASSERT_EQ(poll_key('2'), 0);                             // down 10
    ASSERT_EQ(poll_key(FOCUS_EXTENDED_KEY + SCAN_RIGHT), 0); // right 1
    ASSERT_EQ(poll_key(KEY_ENTER), 0);
    EXPECT_EQ(settings.Focus_line_start, 51);
    EXPECT_EQ(settings.Focus_pixel_start, 49);
    EXPECT_EQ(focus.focus_state, FocusQuarterLocated);
    EXPECT_EQ(focus.window_line, 51);
    EXPECT_EQ(focus.window_pixel, 49);
    EXPECT_EQ(focus.window_lines, 83);
    EXPECT_EQ(focus.focus_cycle_step, CycleAnnounce);
    // The full frame for locating did not pause: the message line is cleared.
    EXPECT_STREQ(focus.focus_message, "");
    test_camera.sent.clear();
    one_frame();
    EXPECT_EQ(requested_lines().size(), 83u);
    EXPECT_EQ(requested_lines().front(), 51);
    EXPECT_EQ(sets_of(REG_READOUT_START).back(), Bytes{49});
}

// The guiding side measures the box at Enter; a box without a star starts nothing and stays
// on the frame to be moved.
TEST_F(FocusMode, EnterOnTheAutoTrackBoxHandsOverToGuidingWhenTheBoxHoldsAStar) {
    static int star = 1;
    static int16_t origin_seen = -1;
    focus_guiding.start_run = [] {
        // Noted at the moment of the call: the settings must already hold the box's place when
        // guiding measures it, even though a box without a star gets the old place back
        // afterwards.
        origin_seen = settings.Track_line_start;
        return star;
    };
    for (const int has_star : {1, 0}) {
        star = has_star;
        settings.Focus_frame_mode = FRAME_AUTOTRACK;
        // Unlike the box position of 30, 40, so that a stored origin can be told from a restored
        // one.
        settings.Track_line_start = 70;
        settings.Track_pixel_start = 80;
        focus.focus_state = FocusLocating;
        focus.focus_cycle_step = CycleFrameDone;
        focus.locate_line = 30;
        focus.locate_pixel = 40;
        const uint32_t bells = text_screen.bell_count;
        // With a star the key loop ends with 1, and without one it goes on with 0.
        EXPECT_EQ(poll_key(KEY_ENTER), has_star) << has_star;
        EXPECT_EQ(origin_seen, 30) << has_star;
        if (has_star == 1) {
            EXPECT_EQ(focus.focus_state, FocusAutoTrackLocated);
            EXPECT_EQ(settings.Track_line_start, 30);
            EXPECT_EQ(settings.Track_pixel_start, 40);
            EXPECT_EQ(focus.window_line, 30);
            EXPECT_EQ(focus.window_lines, 27);
        } else {
            EXPECT_EQ(focus.focus_state, FocusLocating);
            EXPECT_EQ(focus.focus_cycle_step, CycleFrameDone); // the frame is not cleared
            EXPECT_EQ(settings.Track_line_start, 70);
            EXPECT_EQ(settings.Track_pixel_start, 80);
            EXPECT_STREQ(focus.focus_message, "Focus:No star found in the box.");
            EXPECT_EQ(text_screen.bell_count, bells + 1);
        }
    }
}

TEST_F(FocusMode, EscKeepsOnlyWholeFramesAsTheImage) {
    struct Case {
        int16_t mode;
        int16_t present_after;
    };
    const Case cases[] = {{FRAME_FULL, 1},     {FRAME_HALF, 1}, {FRAME_LOW_RES, 1},
                          {FRAME_QUARTER, 0},  {FRAME_SPOT, 0}, {FRAME_TRACK, 0},
                          {FRAME_AUTOTRACK, 0}};
    for (const Case& c : cases) {
        settings.Focus_frame_mode = c.mode;
        // Set again for each mode, since Esc clears it in the modes that read only part of the
        // sensor.
        data_buffer.data_present = 1;
        EXPECT_EQ(poll_key(KEY_ESC), 1) << c.mode;
        EXPECT_EQ(data_buffer.data_present, c.present_after) << c.mode;
    }
}

TEST_F(FocusMode, TrackArrowsNudgeThroughTheRelaysAndWaitForTheExposureToEnd) {
    relay_reads_back_open();
    settings.Focus_frame_mode = FRAME_TRACK;
    focus.focus_state = FocusTrackLocated;
    // Between frames no exposure is running, so a nudge goes out within the same key poll.
    focus.focus_cycle_step = CycleFrameDone;
    struct Case {
        int key;
        uint8_t relay;
    };
    const Case cases[] = {{FOCUS_EXTENDED_KEY + SCAN_RIGHT, 0x04},
                          {'j', 0x05},
                          {FOCUS_EXTENDED_KEY + SCAN_UP, 0x06},
                          {'2', 0x07}};
    for (const Case& c : cases) {
        test_camera.sent.clear();
        EXPECT_EQ(poll_key(c.key), 0);
        // The complete lists are compared, so a second set of either register for one key would
        // fail too.
        EXPECT_EQ(sets_of(0x30), std::vector<Bytes>{Bytes({20, 0})});
        EXPECT_EQ(sets_of(REG_RELAYS), std::vector<Bytes>{Bytes{c.relay}});
    }
    camera_options.antiblooming = 1;
    test_camera.sent.clear();
    EXPECT_EQ(poll_key('k'), 0);
    // The antiblooming option adds 0x40 to the relay byte: 0x04 for right becomes 0x44, and 0x07
    // for down becomes 0x47 below.
    EXPECT_EQ(sets_of(REG_RELAYS), std::vector<Bytes>{Bytes{0x44}});

    // During the exposure the nudge waits, and goes once the cycle has moved on.
    focus.focus_cycle_step = CycleAwaitExposure;
    test_camera.sent.clear();
    EXPECT_EQ(poll_key(FOCUS_EXTENDED_KEY + SCAN_DOWN), 0);
    EXPECT_TRUE(sets_of(REG_RELAYS).empty());
    EXPECT_EQ(focus.pending_move, 1);
    // Polled without a new key: the move stays pending as long as the exposure lasts.
    EXPECT_EQ(focus_poll_key(), 0);
    EXPECT_TRUE(sets_of(REG_RELAYS).empty());
    focus.focus_cycle_step = CycleProcess;
    // Again no key is pressed. The poll itself sends the waiting move, so focus_poll_key has to be
    // called regularly even when the keyboard is idle.
    EXPECT_EQ(focus_poll_key(), 0);
    EXPECT_EQ(sets_of(REG_RELAYS), std::vector<Bytes>{Bytes{0x47}});
    EXPECT_EQ(focus.pending_move, 0);
}

TEST_F(FocusMode, ANudgeStillWaitingWhenFocusModeEndsIsDropped) {
    relay_reads_back_open();
    settings.Focus_frame_mode = FRAME_TRACK;
    focus.focus_state = FocusTrackLocated;
    focus.focus_cycle_step = CycleAwaitExposure;
    ASSERT_EQ(poll_key(FOCUS_EXTENDED_KEY + SCAN_LEFT), 0);
    ASSERT_EQ(focus.pending_move, 1);
    EXPECT_EQ(poll_key(KEY_ESC), 1);
    leave_graphics();
    // Focus mode again, in Full: the first look at the keys closes no relay.
    enter(FRAME_FULL);
    // No key is waiting, so a move left over from the first session is the only thing that could
    // close a relay here.
    EXPECT_EQ(focus_poll_key(), 0);
    EXPECT_TRUE(sets_of(REG_RELAYS).empty());
    EXPECT_EQ(focus.pending_move, 0);
}

TEST_F(FocusMode, ZoomToggleRestartsTheTrackBox) {
    settings.Focus_frame_mode = FRAME_TRACK;
    settings.Focus_zoom = 1;
    focus.focus_state = FocusTrackLocated;
    // With a track box placed the key applies, whereas in Full it only rings the bell.
    EXPECT_EQ(poll_key('z'), 0);
    EXPECT_EQ(settings.Focus_zoom, 0);
    EXPECT_EQ(focus.focus_cycle_step, CycleAnnounce);
}

TEST_F(FocusMode, LocateBoxIsDrawnInExclusiveOrSoMovingItLeavesThePictureWhole) {
    enter(FRAME_QUARTER);
    one_frame();
    ASSERT_EQ(focus.focus_state, FocusLocating);
    // A copy of the whole screen, static to keep an array of that size off the stack.
    static uint8_t with_box[GR_MAX_HEIGHT][GR_MAX_WIDTH];
    std::memcpy(with_box, graphics.pixels, sizeof with_box);
    const ScreenGeometry& g = screen_geometry;
    const int x = g.image_left + focus.locate_pixel;
    const int y = g.image_top + focus.locate_line;
    // 49 is the colour the even picture is drawn in, as the last check shows once the box is gone.
    // Exclusive-or with the highest colour inverts its bits along the edges.
    EXPECT_EQ(gr_get_pixel(x + 20, y), 49 ^ g.max_colour);      // the top edge over the picture
    // The quarter box is 96 pixels wide, so its right edge lies at offset 95.
    EXPECT_EQ(gr_get_pixel(x + 95, y + 40), 49 ^ g.max_colour); // the right edge
    // Away and back: the screen is as it was.
    ASSERT_EQ(poll_key('8'), 0);
    ASSERT_EQ(poll_key('i'), 0);
    ASSERT_EQ(poll_key('m'), 0);
    ASSERT_EQ(poll_key('2'), 0);
    EXPECT_EQ(std::memcmp(with_box, graphics.pixels, sizeof with_box), 0);
    // Drawn once more at the same place, the box is gone.
    draw_locate_box(focus.locate_pixel, focus.locate_line);
    EXPECT_EQ(gr_get_pixel(x + 20, y), 49);
}

} // namespace
