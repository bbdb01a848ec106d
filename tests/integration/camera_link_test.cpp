// The camera link against the simulator over a real pseudo-terminal, in this process: the
// program's own tty driver, protocol and download, with the real clock.
#include "app/program.h"
#include "app/program_camera.h"
#include "camera/camera_command.h"
#include "camera/download.h"
#include "camera/exposure.h"
#include "camera/link_setup.h"
#include "camera/packet.h"
#include "camera/serial_port.h"
#include "camera_sim_process.h"
#include "core/app.h"
#include "core/data_buffer.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "focus/focus_cycle.h"
#include "focus/focus_lines.h"
#include "platform/frontend.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "textui/status_messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Frame = std::vector<unsigned char>;

class CameraLink : public ::testing::Test {
  protected:
    SimProcess sim;

    // Starts the simulator and points the program's COM1 at it, at the rate code given.
    void start(const std::vector<std::string>& args, int16_t program_rate) {
        ASSERT_TRUE(sim.start(KV9SIM_BIN, args)) << sim.error;
        setenv("ASTRIVEL_COM1", sim.link_path.c_str(), 1);
        reset_program_state();
        // No keys: a test that expects an alert scripts the key that answers it.
        frontend_install(&headless_front_end);
        text_screen.bell_count = 0;
        camera_link.com_port = 0;
        camera_link.actual_rate = program_rate;
        open_camera_port();
        ASSERT_TRUE(camera_port_open());
    }

    void TearDown() override {
        close_camera_port();
        frontend_install(nullptr);
        EXPECT_EQ(sim.stop(), 0);
        unsetenv("ASTRIVEL_COM1");
    }

    // The window set up in `focus`, line by line into focus mode's sink; the camera status.
    static uint8_t download_focus_frame() {
        const DownloadResult start =
            begin_line_download({.whole_frame = false,
                                 .window = {focus.window_line, focus.window_pixel,
                                            focus.window_lines, focus.window_pixels},
                                 .sink = FOCUS_LINE_SINK});
        EXPECT_EQ(start.error, CAMERA_NO_ERROR);
        for (int n = 0; n < start.frame.window.line_count; ++n) {
            EXPECT_EQ(download_line(start.frame, n, FOCUS_LINE_SINK), CAMERA_NO_ERROR);
        }
        return start.frame.status;
    }

    // The image lines from first_line on against the frame file's lines from frame_line.
    static void expect_lines(const Frame& frame, int frame_line, int first_line, int lines,
                             int width) {
        ASSERT_EQ(frame.size(), static_cast<size_t>(IMAGE_PIXELS));
        for (int n = 0; n < lines; ++n) {
            const uint8_t* got = ImageBuffer + (first_line + n) * IMAGE_WIDTH;
            const unsigned char* want = frame.data() + (frame_line + n) * IMAGE_WIDTH;
            ASSERT_EQ(std::memcmp(got, want, static_cast<size_t>(width)), 0) << "line " << n;
        }
    }
};

// Each rate also from itself: the port is opened again at the rate it already has.
TEST_F(CameraLink, EstablishesEachFixedRate) {
    start({"--rate", "3"}, 3);
    for (int16_t rate : {3, 1, 1, 2, 4, 4, 3}) {
        camera_link.desired_rate = rate;
        EXPECT_EQ(negotiate_link(rate), CAMERA_NO_ERROR) << rate;
        EXPECT_EQ(camera_link.actual_rate, rate);
        EXPECT_EQ(ping_camera(1), CAMERA_NO_ERROR) << rate;
    }
    EXPECT_EQ(text_screen.bell_count, 0u);
}

TEST_F(CameraLink, AutomaticNegotiationFindsTheFastestRateFromAWrongOne) {
    start({"--rate", "2"}, 4);
    camera_link.desired_rate = 0;
    establish_link(CAMERA_OPTIONS_DEFAULTS);
    EXPECT_EQ(camera_link.actual_rate, 1);
    EXPECT_EQ(ping_camera(1), CAMERA_NO_ERROR);
    EXPECT_EQ(text_screen.bell_count, 0u);
}

// The simulator's USB serial adapter holds each reply until its latency timer runs out: at
// FTDI's default of 16 ms the start-up says so, at the 1 ms of the README's udev rule it
// says nothing (the replies are then late by well under a millisecond). A reply that follows
// the one before at once waits for the timer started by that one's packet: 16 ms less the
// round trip's 1.9 ms of wire time, and less the host's own time between the two (a few
// milliseconds more in a sanitizer build on a busy machine), so well above the 5 ms that are
// reported.
TEST_F(CameraLink, AnAdapterAtItsDefaultLatencyIsReportedAtStartUp) {
    start({"--rate", "1", "--adapter-latency", "16"}, 1);
    camera_link.desired_rate = 1;
    const int64_t delay_us = reply_delay_us();
    EXPECT_GT(delay_us, 7000);
    EXPECT_LT(delay_us, 16000);
    clear_status_messages();
    establish_link(CAMERA_OPTIONS_DEFAULTS);
    ASSERT_GE(status_messages.count, 1);
    const std::string last = status_messages.entries[status_messages.count - 1];
    EXPECT_EQ(last.rfind("The serial adapter adds about ", 0), 0u) << last;
    EXPECT_NE(last.find(" ms to each reply; see the README."), std::string::npos) << last;
}

TEST_F(CameraLink, AnAdapterSetToOneMillisecondIsNotReported) {
    start({"--rate", "1", "--adapter-latency", "1"}, 1);
    camera_link.desired_rate = 1;
    clear_status_messages();
    establish_link(CAMERA_OPTIONS_DEFAULTS);
    ASSERT_GE(status_messages.count, 1);
    EXPECT_STREQ(status_messages.entries[status_messages.count - 1],
                 "Communicating with camera at 57600 baud.");
}

TEST_F(CameraLink, FullFrameDownloadIsExactlyTheSimulatorsFrame) {
    start({"--rate", "1", "--frames", "DIR/frames", "--seed", "11"}, 1);
    camera_link.desired_rate = 1;
    settings.Imaging_time = 50;
    ASSERT_EQ(take_exposure({.hundredths = 50, .options = {.antiblooming = 1}}), CAMERA_NO_ERROR);
    ASSERT_EQ(grab_image(), CAMERA_NO_ERROR);
    EXPECT_EQ(data_buffer.data_present, 1);
    EXPECT_EQ(data_buffer.exposure_time, 50);
    expect_lines(sim.frame("frames", 1), 0, 0, IMAGE_LINES, IMAGE_WIDTH);
}

TEST_F(CameraLink, HalfFrameInFocusModeKeepsTheTopAndClearsTheRest) {
    start({"--rate", "1", "--frames", "DIR/frames"}, 1);
    camera_link.desired_rate = 1;
    settings.Focus_frame_mode = FRAME_HALF;
    focus = {.window_line = 0, .window_lines = 82, .window_pixel = 0, .window_pixels = 192};
    std::memset(ImageBuffer, 0xEE, IMAGE_PIXELS);
    ASSERT_EQ(take_exposure({.hundredths = 20, .half_frame = true}), CAMERA_NO_ERROR);
    const uint8_t status = download_focus_frame();
    EXPECT_EQ((status & 0x80), 0); // the camera says: half height
    finish_program_image(status);
    expect_lines(sim.frame("frames", 1), 0, 0, 82, IMAGE_WIDTH);
    for (int y = 82; y < IMAGE_LINES; ++y) {
        for (int x = 0; x < IMAGE_WIDTH; ++x) {
            ASSERT_EQ(ImageBuffer[y * IMAGE_WIDTH + x], 0) << y << "," << x;
        }
    }
}

TEST_F(CameraLink, LowResolutionFrameIsWidenedToTheWholeImage) {
    start({"--rate", "1", "--frames", "DIR/frames"}, 1);
    camera_link.desired_rate = 1;
    settings.Focus_frame_mode = FRAME_LOW_RES;
    focus = {.window_line = 0, .window_lines = 83, .window_pixel = 0, .window_pixels = 96};
    // With the camera's low-resolution step.
    ASSERT_EQ(take_exposure({.hundredths = 20, .low_resolution = true}), CAMERA_NO_ERROR);
    download_focus_frame();
    const Frame frame = sim.frame("frames", 1);
    ASSERT_EQ(frame.size(), static_cast<size_t>(IMAGE_PIXELS));
    for (int n = 0; n < 83; ++n) {
        const unsigned char* src = frame.data() + n * IMAGE_WIDTH;
        const uint8_t* out = ImageBuffer + 2 * n * IMAGE_WIDTH;
        for (int k = 0; k < 95; ++k) {
            ASSERT_EQ(out[2 * k], src[k]) << n;
            ASSERT_EQ(out[2 * k + 1], (src[k] + src[k + 1] + 1) / 2) << n;
        }
        ASSERT_EQ(out[191], src[95]);
    }
}

// Damaged data fail their checksum: a line that came damaged is asked for again.
TEST_F(CameraLink, FaultsAreRetriedWithoutAWrongPixel) {
    start({"--rate", "1", "--frames", "DIR/frames", "--seed", "5", "--fault-noise", "0.05",
           "--fault-checksum", "0.05", "--fault-data", "0.05", "--fault-drop", "0.05",
           "--fault-silence", "0.03"},
          1);
    camera_link.desired_rate = 0; // automatic: a packet that fails four times recovers
    ASSERT_EQ(take_exposure({.hundredths = 20}), CAMERA_NO_ERROR);
    ASSERT_EQ(grab_image(), CAMERA_NO_ERROR);
    expect_lines(sim.frame("frames", 1), 0, 0, IMAGE_LINES, IMAGE_WIDTH);
}

// The camera goes away (its line hangs up) and comes back at the same rate: the next
// exchange after its return opens the port again, with no recovery through the rates.
TEST_F(CameraLink, ALinkLostWithTheCameraIsBackWhenItReturnsAtAFixedRate) {
    start({"--rate", "1"}, 1);
    camera_link.desired_rate = 1;
    ASSERT_EQ(ping_camera(1), CAMERA_NO_ERROR);
    sim.stop();
    EXPECT_NE(ping_camera(1), CAMERA_NO_ERROR);
    ASSERT_TRUE(sim.start_again()) << sim.error;
    EXPECT_EQ(camera_command(QUERY_STATUS, nullptr), CAMERA_NO_ERROR);
    EXPECT_EQ(camera_link.actual_rate, 1);
    EXPECT_EQ(text_screen.bell_count, 0u);
}

// Switched off and on with the rate on automatic, the camera is back at its power-on rate
// (9600); the link is found there and then goes back to 57600, and stays there.
TEST_F(CameraLink, APowerCycleOnAutomaticEndsAtTheFastestRateAgain) {
    start({}, 3);
    camera_link.desired_rate = 0;
    ASSERT_EQ(negotiate_link(0), CAMERA_NO_ERROR);
    ASSERT_EQ(camera_link.actual_rate, 1);
    sim.stop();
    ASSERT_TRUE(sim.start_again()) << sim.error;
    EXPECT_EQ(take_exposure({.hundredths = 20}), CAMERA_NO_ERROR);
    EXPECT_EQ(camera_link.actual_rate, 1);
    EXPECT_EQ(take_exposure({.hundredths = 20}), CAMERA_NO_ERROR);
    EXPECT_EQ(camera_link.actual_rate, 1);
    EXPECT_EQ(text_screen.bell_count, 0u);
}

TEST_F(CameraLink, CameraOffGivesTimeOutsAndTheNoCameraAlert) {
    start({"--camera-off"}, 3);
    camera_link.desired_rate = 3;
    EXPECT_EQ(take_exposure({}), CAMERA_TIME_OUT);
    data_buffer.data_present = 1;
    EXPECT_EQ(grab_image(), CAMERA_TIME_OUT);
    EXPECT_EQ(data_buffer.data_present, 1); // the status query failed before anything
    camera_link.desired_rate = 0;
    headless_set_script("key Enter\n"); // the no-camera alert
    EXPECT_EQ(negotiate_link(0), CAMERA_TIME_OUT);
    EXPECT_EQ(camera_link.actual_rate, 4);
    EXPECT_EQ(text_screen.bell_count, 1u);
}

} // namespace
