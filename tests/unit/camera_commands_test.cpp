#include "camera/camera_command.h"
#include "camera/camera_host.h"
#include "camera/camera_registers.h"
#include "camera/camera_steps.h"
#include "camera/exposure.h"
#include "camera/link_setup.h"
#include "camera/packet.h"
#include "camera/serial_port.h"
#include "camera_test_peer.h"
#include "platform/headless.h"
#include "platform/textscreen.h"
#include "textui/status_messages.h"

#include <gtest/gtest.h>

namespace {

// The alert restores the screen after its key: the script saves the screen while the alert
// waits.
void script_alert_dump() {
    headless_set_script("dump " + screen_dump_path("alert") + "\nkey Enter\n");
}

std::string alert_screen() { return read_screen_dump("alert"); }

class CameraCommands : public ::testing::Test {
  protected:
    void SetUp() override { peer_install(); }
    void TearDown() override { peer_uninstall(); }
};

TEST_F(CameraCommands, ControlWordFollowsFrameDarkFrameAndAntiblooming) {
    struct Case {
        const char* rule;
        bool half_frame, dark_frame;
        int16_t antiblooming;
        uint16_t word;
    };
    const Case cases[] = {
        {"half frame, no dark frame, no anti-blooming", true, false, 0, 0x2042},
        {"full frame with anti-blooming", false, false, 1, 0x60C2},
        {"anti-blooming is on only at 1", false, false, 2, 0x20C2},
        {"dark frame clears the normal bit", false, true, 0, 0x2082},
    };
    for (const Case& c : cases) {
        const ExposureRequest exposure = {.options = {.antiblooming = c.antiblooming},
                                          .dark_frame = c.dark_frame,
                                          .half_frame = c.half_frame};
        EXPECT_EQ(control_word(exposure), c.word) << c.rule;
    }
    // The start of an exposure adds the start bit to the word.
    EXPECT_EQ(start_exposure({.hundredths = 500, .half_frame = true}), CAMERA_NO_ERROR);
    EXPECT_EQ(test_camera.registers[0x2E], (Bytes{0x62, 0x20}));
    EXPECT_EQ(test_camera.registers[0x30], (Bytes{0xF4, 0x01}));
}

TEST_F(CameraCommands, AdcWindowFromGainAndBaselineAndTheResponseItGives) {
    struct Case {
        const char* rule;
        int16_t gain, baseline;
        uint8_t top, bottom;
        float response;
    };
    const Case cases[] = {
        {"1x spans everything", 0, 0, 255, 0, 10000.0f},
        {"2x with the baseline too high is pushed down", 1, 200, 255, 128, 20000.0f},
        {"3x from 10", 2, 10, 94, 10, 10000.0f * 256 / 85},
        {"4x from 0", 3, 0, 63, 0, 40000.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set_adc_window({.baseline = c.baseline, .gain = c.gain}), CAMERA_NO_ERROR)
            << c.rule;
        EXPECT_EQ(test_camera.registers[0x35], (Bytes{c.top, c.bottom})) << c.rule;
        const AdcReadBack read = read_adc_window();
        EXPECT_EQ(read.error, CAMERA_NO_ERROR) << c.rule;
        EXPECT_FLOAT_EQ(adc_response(10000.0f, read), c.response) << c.rule;
    }
    // A window read back upside down, or not at all, leaves the plain factor.
    test_camera.registers[0x35] = {10, 20};
    EXPECT_FLOAT_EQ(adc_response(10000.0f, read_adc_window()), 10000.0f);
    test_camera.powered = false;
    camera_link.desired_rate = 3;
    const AdcReadBack unread = read_adc_window();
    EXPECT_EQ(unread.error, CAMERA_TIME_OUT);
    EXPECT_FLOAT_EQ(adc_response(10000.0f, unread), 10000.0f);
}

TEST_F(CameraCommands, ProcessingStepWaitsForItsBitAndGivesUpAfterFiftyFourTicks) {
    test_camera.busy_bits = 0x04;
    test_camera.busy_status_replies = 5;
    const ExposureRequest exposure = {};
    EXPECT_EQ(run_camera_step(exposure, STEP_DARK_SUBTRACT), CAMERA_NO_ERROR);
    EXPECT_EQ(test_camera.registers[0x2E], (Bytes{0xC6, 0x20}));
    EXPECT_EQ(count_packets(0x02, 0x2E), 6);

    test_camera.busy_status_replies = 1000000;
    EXPECT_EQ(run_camera_step(exposure, STEP_DARK_SUBTRACT), CAMERA_COMMAND_TIMEOUT);
    // Other busy bits do not hold up the step.
    test_camera.busy_bits = 0x08;
    EXPECT_EQ(run_camera_step(exposure, STEP_DARK_SUBTRACT), CAMERA_NO_ERROR);
    // The step's control word is the exposure's: here a dark frame's.
    test_camera.busy_status_replies = 0;
    EXPECT_EQ(run_camera_step({.dark_frame = true}, STEP_LOW_RESOLUTION), CAMERA_NO_ERROR);
    EXPECT_EQ(test_camera.registers[0x2E], (Bytes{0x8A, 0x20}));
}

TEST_F(CameraCommands, PeakSearchReadsValueAndPosition) {
    test_camera.peak_result = {250, 100, 50};
    const PeakResult found = find_peak_in_camera();
    EXPECT_EQ(found.error, CAMERA_NO_ERROR);
    EXPECT_EQ(test_camera.registers[0x3A], (Bytes{1}));
    EXPECT_EQ(found.peak.value, 250);
    EXPECT_EQ(found.peak.x, 100);
    EXPECT_EQ(found.peak.line, 50);
}

TEST_F(CameraCommands, ReadoutWindowStopsAtTheFirstFailure) {
    EXPECT_EQ(set_readout_window(48, 96), CAMERA_NO_ERROR);
    EXPECT_EQ(test_camera.registers[0x32], (Bytes{48}));
    EXPECT_EQ(test_camera.registers[0x33], (Bytes{96}));
    camera_link.desired_rate = 3;
    test_camera.powered = false;
    test_camera.sent.clear();
    EXPECT_EQ(set_readout_window(0, 192), CAMERA_TIME_OUT);
    EXPECT_EQ(count_packets(0x01, 0x33), 0);
}

class LinkNegotiation : public CameraCommands {};

TEST_F(LinkNegotiation, AutomaticAtTheFastestRatePingsOnce) {
    test_camera.camera_baud = 57600;
    camera_link.actual_rate = 1;
    open_camera_port();
    EXPECT_EQ(negotiate_link(0), CAMERA_NO_ERROR);
    EXPECT_EQ(test_camera.sent.size(), 1u);
    EXPECT_EQ(count_packets(0x01, REG_LINK_RATE), 0);
}

TEST_F(LinkNegotiation, AutomaticTriesEachFasterRateFourTimesWithRecoveryBetween) {
    // The camera acknowledges every switch but only really switches to 9600 and 1200.
    test_camera.override_reply = [](const Bytes& p, std::vector<PeerByte>& reply) {
        if (p.size() == 7 && p[3] == REG_LINK_RATE && (p[5] == 0xFF || p[5] == 0xFD)) {
            test_camera.can_switch_rate = false;
        } else {
            test_camera.can_switch_rate = true;
        }
        reply = camera_reply(p);
        return true;
    };
    EXPECT_EQ(negotiate_link(0), CAMERA_NO_ERROR);
    EXPECT_EQ(camera_link.actual_rate, 3);
    EXPECT_EQ(count_packets(0x01, REG_LINK_RATE), 4 + 4 + 1);
    int tries_57600 = 0;
    for (const SentPacket& s : test_camera.sent) {
        tries_57600 += s.bytes.size() == 7 && s.bytes[3] == REG_LINK_RATE && s.bytes[5] == 0xFF;
    }
    EXPECT_EQ(tries_57600, 4);
    EXPECT_EQ(text_screen.bell_count, 0u);
}

TEST_F(LinkNegotiation, AutomaticFromAWrongRateFindsTheCameraThenSwitches) {
    test_camera.camera_baud = 1200;
    EXPECT_EQ(negotiate_link(0), CAMERA_NO_ERROR);
    EXPECT_EQ(camera_link.actual_rate, 1);
    EXPECT_EQ(test_camera.camera_baud, 57600);
}

TEST_F(LinkNegotiation, FixedRateThatTheCameraCannotTakeIsReported) {
    camera_link.desired_rate = 2;
    test_camera.can_switch_rate = false;
    script_alert_dump();
    EXPECT_NE(negotiate_link(2), CAMERA_NO_ERROR);
    EXPECT_EQ(text_screen.bell_count, 1u);
    EXPECT_NE(alert_screen().find("Wasn't able to switch"), std::string::npos);
}

TEST_F(LinkNegotiation, NoCameraIsReported) {
    test_camera.powered = false;
    script_alert_dump();
    EXPECT_EQ(negotiate_link(0), CAMERA_TIME_OUT);
    EXPECT_EQ(text_screen.bell_count, 1u);
    EXPECT_NE(alert_screen().find("No camera could be found."), std::string::npos);
}

TEST_F(LinkNegotiation, WithoutAScreenNothingIsShownAndNoKeyIsAwaited) {
    // A program without a screen leaves the camera host empty; the key script is empty
    // too, so any wait for a key would end the test.
    camera_host = {};
    const std::string before = con_dump_text();
    test_camera.powered = false;
    establish_link(CAMERA_OPTIONS_DEFAULTS);
    take_dark_frame({.show_progress = true});
    EXPECT_EQ(text_screen.bell_count, 0u);
    EXPECT_EQ(con_dump_text(), before);
}

TEST_F(LinkNegotiation, EstablishLinkReportsTheRateAndSendsTheControlWordOfTheOptions) {
    camera_link.desired_rate = 2;
    establish_link({.antiblooming = 1});
    EXPECT_EQ(camera_link.actual_rate, 2);
    EXPECT_EQ(test_camera.camera_baud, 19200);
    EXPECT_EQ(test_camera.registers[0x2E], (Bytes{0xC2, 0x60}));
    EXPECT_EQ(text_screen.bell_count, 0u);
}

// The start-up measures how long the camera's replies take beyond their wire time; a USB
// serial adapter whose latency timer holds them is reported, the host's own delays are not.
TEST_F(LinkNegotiation, EstablishLinkReportsASerialAdapterThatHoldsTheReplies) {
    const std::string adapter_15_ms =
        "The serial adapter adds about 15 ms to each reply; see the README.";
    const struct {
        const char* rule;
        int16_t rate;
        uint64_t delay_us;
        bool every_other; // only every other reply is late (a busy host)
        std::string report;
    } cases[] = {
        {"a line without an adapter says nothing", 1, 0, false, ""},
        {"a few milliseconds are not an adapter's", 1, 4000, false, ""},
        {"an adapter at the usual 16 ms", 1, 15400, false, adapter_15_ms},
        {"the same at 9600 baud, whose wire time is longer", 3, 15400, false, adapter_15_ms},
        {"the quickest reply counts: a host now and then slow is no adapter", 1, 30000, true, ""},
    };
    for (const auto& c : cases) {
        peer_install(); // each case from a fresh camera and program
        test_camera.camera_baud = baud_for_rate_code(c.rate);
        camera_link.actual_rate = c.rate;
        camera_link.desired_rate = c.rate;
        open_camera_port();
        test_camera.reply_delay_us = c.delay_us;
        int replies = 0;
        if (c.every_other) {
            test_camera.override_reply = [&](const Bytes& p, std::vector<PeerByte>& reply) {
                test_camera.reply_delay_us = ++replies % 2 == 0 ? c.delay_us : 0;
                reply = camera_reply(p);
                return true;
            };
        }
        clear_status_messages();
        establish_link(CAMERA_OPTIONS_DEFAULTS);
        ASSERT_GE(status_messages.count, 1) << c.rule;
        const std::string last = status_messages.entries[status_messages.count - 1];
        EXPECT_EQ(last, c.report.empty() ? "Communicating with camera at " +
                                               std::to_string(baud_for_rate_code(c.rate)) + " baud."
                                         : c.report)
            << c.rule;
        EXPECT_EQ(text_screen.bell_count, 0u) << c.rule;
    }
}

// An adapter's timer runs on its own while the line is quiet, so the first reply after a
// pause may come just as it runs out; the replies that follow one another are the ones timed.
TEST_F(LinkNegotiation, TheReplyDelayIsTimedOnRepliesThatFollowOneAnother) {
    test_camera.camera_baud = 57600;
    camera_link.actual_rate = 1;
    open_camera_port();
    int replies = 0;
    test_camera.override_reply = [&](const Bytes& p, std::vector<PeerByte>& reply) {
        test_camera.reply_delay_us = ++replies == 1 ? 0 : 15400;
        reply = camera_reply(p);
        return true;
    };
    EXPECT_NEAR(reply_delay_us(), 15400, 500);
}

} // namespace
