/*
 * Checks the packet exchange with the camera: the bytes sent, how a reply is recognised among
 * noise, and what happens after damage or silence. Each test scripts the camera's replies, sends a
 * command through camera_command and compares the error code, the caller's buffer and the packets
 * recorded in test_camera.sent. A failed command is tried up to four times; at a set rate the
 * error is then returned, while in automatic mode the link first looks for the camera at its other
 * baud rates. The rate settings therefore decide how many packets a test may expect.
 */
#include "camera/camera_command.h"
#include "camera/camera_error.h"
#include "camera/packet.h"
#include "camera/reply_readers.h"
#include "camera/serial_port.h"
#include "camera_test_peer.h"
#include "core/app.h"
#include "core/settings.h"
#include "platform/headless.h"
#include "platform/serial.h"

#include <gtest/gtest.h>

namespace {

class CameraProtocol : public ::testing::Test {
  protected:
    // Rates 1 to 4 stand for 57600, 19200, 9600 and 1200 baud, and 0 asks for automatic mode.
    // Tests of the recovery set 0 themselves.
    void SetUp() override {
        peer_install();
        camera_link.desired_rate = 3; // fixed rate: no recovery unless a test asks for it
    }
    void TearDown() override { peer_uninstall(); }

    // Every exchange is answered with the same scripted bytes.
    static void always_reply(const std::vector<PeerByte>& bytes) {
        // Captures the bytes by value, because the function stays installed after this call has
        // returned. Returning true with the reply filled in makes it the camera's whole answer.
        test_camera.override_reply = [bytes](const Bytes&, std::vector<PeerByte>& reply) {
            reply = bytes;
            return true;
        };
    }
};

// A query is 0x02, the number of bytes wanted, 0x01, the register and 0x00; a set is 0x01, the
// number of data bytes plus 3, 0x01, the register, 0x00 and the data. Both end in the low byte of
// the sum of all bytes before: 0x02 + 0x01 + 0x01 + 0x2E = 0x32. A line request is the line plus
// 0x40, sent twice, so 0xC0 wraps to 0.
TEST_F(CameraProtocol, PacketsAreBuiltByteForByte) {
    struct Case {
        const char* rule;
        int type;
        Bytes data;
        Bytes bytes;
    };
    const Case cases[] = {
        {"status query", 4, {}, {0x02, 0x01, 0x01, 0x2E, 0x00, 0x32}},
        {"exposure time query asks for two", 6, {}, {0x02, 0x02, 0x01, 0x30, 0x00, 0x35}},
        {"register query of N", 24, {3, 0x49}, {0x02, 0x03, 0x01, 0x49, 0x00, 0x4F}},
        {"query with the register in the data", 0, {0x3A}, {0x02, 0x01, 0x01, 0x3A, 0x00, 0x3E}},
        {"exposure time set", 7, {0x2C, 0x01}, {0x01, 0x05, 0x01, 0x30, 0x00, 0x2C, 0x01, 0x64}},
        {"one-byte set", 19, {0xFF}, {0x01, 0x04, 0x01, 0x38, 0x00, 0xFF, 0x3D}},
        {"set with the register in the data",
         1,
         {0x2F, 0x09},
         {0x01, 0x04, 0x01, 0x2F, 0x00, 0x09, 0x3E}},
        {"register set of N",
         25,
         {2, 0x35, 0xFF, 0x80},
         {0x01, 0x05, 0x01, 0x35, 0x00, 0xFF, 0x80, 0xBB}},
        {"line request", 26, {5}, {0x45, 0x45}},
        {"line request wraps at 8 bits", 26, {0xC0}, {0x00, 0x00}},
    };
    for (const Case& c : cases) {
        const int n = build_packet(c.type, c.data.empty() ? nullptr : c.data.data());
        EXPECT_EQ(Bytes(packet.bytes, packet.bytes + n), c.bytes) << c.rule;
    }
    // Type 26 is the last one known; for any beyond it the length is 0, which tells the caller
    // that there is nothing to send.
    EXPECT_EQ(build_packet(27, nullptr), 0);
}

TEST_F(CameraProtocol, DataReplyIsAcceptedAlsoAfterNoise) {
    always_reply(clean({0x02, 0x01, 0x55, 0x58}));
    EXPECT_EQ(camera_command(QUERY_STATUS), CAMERA_NO_ERROR);
    EXPECT_EQ(last_reply_byte, 0x55);

    // Cleared so that the value from the first reply cannot satisfy the second check.
    last_reply_byte = 0;
    always_reply(clean({0x17, 0x02, 0x01, 0x55, 0x58}));
    EXPECT_EQ(camera_command(QUERY_STATUS), CAMERA_NO_ERROR);
    EXPECT_EQ(last_reply_byte, 0x55);
    EXPECT_EQ(test_camera.sent.size(), 2u); // each at the first attempt
}

TEST_F(CameraProtocol, TwoByteAndNByteQueriesFillTheCallersBuffer) {
    test_camera.registers[0x30] = {0x2C, 0x01};
    uint8_t time[2] = {};
    EXPECT_EQ(camera_command(QUERY_EXPOSURE_TIME, time), CAMERA_NO_ERROR);
    EXPECT_EQ(time[0], 0x2C);
    EXPECT_EQ(time[1], 0x01);

    test_camera.peak_result = {200, 17, 90};
    // The buffer works both ways: it holds N and the register on the way in, and the N data bytes
    // overwrite them on the way out. It needs room for whichever is longer.
    uint8_t peak_bytes[3] = {3, REG_PEAK_RESULT};
    EXPECT_EQ(camera_command(QUERY_REGISTER, peak_bytes), CAMERA_NO_ERROR);
    EXPECT_EQ(Bytes(peak_bytes, peak_bytes + 3), (Bytes{200, 17, 90}));
}

TEST_F(CameraProtocol, BadChecksumIsRetriedPacedUpToFourAttempts) {
    int answered = 0;
    test_camera.override_reply = [&](const Bytes&, std::vector<PeerByte>& reply) {
        // The right checksum is 0x02 + 0x01 + 0x55 = 0x58. The first two answers are one off and
        // the third is good, so three packets are sent.
        reply =
            clean(++answered < 3 ? Bytes{0x02, 0x01, 0x55, 0x59} : Bytes{0x02, 0x01, 0x55, 0x58});
        return true;
    };
    EXPECT_EQ(camera_command(QUERY_STATUS), CAMERA_NO_ERROR);
    ASSERT_EQ(test_camera.sent.size(), 3u);
    // Sends two ticks apart can be little more than one full tick of 54925 microseconds apart in
    // time, so that is the most the test can demand.
    EXPECT_GE(test_camera.sent[2].at_us - test_camera.sent[1].at_us, 54925u); // 2 ticks apart

    test_camera.sent.clear();
    always_reply(clean({0x02, 0x01, 0x55, 0x59}));
    EXPECT_EQ(camera_command(QUERY_STATUS), CAMERA_BAD_CHECKSUM);
    EXPECT_EQ(test_camera.sent.size(), 4u);
}

TEST_F(CameraProtocol, LineReplyIsCompleteAtItsChecksumAndOtherLinesAreNoise) {
    always_reply(clean({0x45, 0x02, 0x10, 0x20, 0x77}));
    uint8_t line[1] = {5};
    EXPECT_EQ(camera_command(LINE_REQUEST, line), CAMERA_NO_ERROR);
    EXPECT_EQ(test_camera.sent[0].bytes, (Bytes{0x45, 0x45}));
    // The log holds the whole reply, header and checksum included, not just the pixel data.
    EXPECT_EQ(Bytes(reply_log, reply_log + 5), (Bytes{0x45, 0x02, 0x10, 0x20, 0x77}));

    test_camera.sent.clear();
    always_reply(clean({0x46, 0x02, 0x10, 0x20, 0x78}));
    EXPECT_EQ(camera_command(LINE_REQUEST, line), CAMERA_TIME_OUT);
    EXPECT_EQ(test_camera.sent.size(), 4u);
}

TEST_F(CameraProtocol, AcknowledgeSkipsOtherBytesButNotTheDeadline) {
    always_reply(clean({0x15, 0x15, 0x06}));
    uint8_t v[1] = {0xFA};
    EXPECT_EQ(camera_command(SET_READOUT_START, v), CAMERA_NO_ERROR);
    // The two bytes before the 0x06 did not cost a new attempt.
    EXPECT_EQ(test_camera.sent.size(), 1u);

    // A stream of other bytes, each within 2 ticks of the last, does not hold the wait open.
    test_camera.sent.clear();
    std::vector<PeerByte> chatter = clean(Bytes(250, 0x15));
    chatter.push_back({0x06, 0});
    always_reply(chatter);
    // The rate is chosen before the port is opened, and the camera is set to the same one, so the
    // bytes arrive intact but slowly. The 0x06 at the end comes too late to count.
    camera_link.actual_rate = 4; // 1200 baud: 250 bytes take 2.3 s
    open_camera_port();
    test_camera.camera_baud = 1200;
    EXPECT_EQ(camera_command(SET_READOUT_START, v), CAMERA_TIME_OUT);
}

TEST_F(CameraProtocol, SilenceInsideAReplyEndsItAndALineErrorReplacesTheTimeOut) {
    // A reply cut short: the checksum never comes, at any attempt.
    test_camera.override_reply = [](const Bytes&, std::vector<PeerByte>& reply) {
        reply = clean({0x02, 0x01, 0x55});
        return true;
    };
    // The same damaged answer comes at every attempt, so this is the error left after the last
    // retry.
    EXPECT_EQ(camera_command(QUERY_STATUS), CAMERA_TIME_OUT);

    // A framing error on the checksum byte: it is lost, and the error is what is reported.
    always_reply({{0x02, 0}, {0x01, 0}, {0x55, 0}, {0x58, LINE_FRAMING_ERROR}});
    EXPECT_EQ(camera_command(QUERY_STATUS), CAMERA_FRAMING_ERROR);
    // A parity error on a byte before a complete reply spoils the reply that follows it.
    always_reply({{0x33, LINE_PARITY_ERROR}, {0x02, 0}, {0x01, 0}, {0x55, 0}, {0x58, 0}});
    EXPECT_EQ(camera_command(QUERY_STATUS), CAMERA_PARITY_ERROR);
}

TEST_F(CameraProtocol, UnknownTypeSendsNothingAndRecoversOnceInAutomaticMode) {
    EXPECT_EQ(camera_command(27), CAMERA_UNKNOWN_COMMAND);
    EXPECT_TRUE(test_camera.sent.empty());

    // In automatic mode even an unknown type goes through the recovery. The camera answers at
    // once, but the command still cannot be built, so the ping is the only packet.
    camera_link.desired_rate = 0;
    EXPECT_EQ(camera_command(27), CAMERA_UNKNOWN_COMMAND);
    // recover_link found the camera with one ping at the current rate.
    EXPECT_EQ(count_packets(0x02, REG_PING), 1);
    EXPECT_EQ(test_camera.sent.size(), 1u);
}

TEST_F(CameraProtocol, CameraOffInAutomaticModeTriesEveryRateAndEndsAtTheSlowest) {
    camera_link.desired_rate = 0;
    test_camera.powered = false;
    EXPECT_EQ(camera_command(QUERY_STATUS), CAMERA_TIME_OUT);
    EXPECT_EQ(camera_link.actual_rate, 4);
    // All four attempts went out before the recovery; since no camera was found, the query is not
    // sent again.
    EXPECT_EQ(count_packets(0x02, 0x2E), 4);
    EXPECT_EQ(count_packets(0x02, REG_PING), 5 * 4); // current rate, then the four rates
    std::vector<int32_t> rates;
    for (const SentPacket& s : test_camera.sent) {
        // Records a rate only when it changes, which reduces the run of packets to the order in
        // which the rates were tried. 9600 comes twice: first as the current rate, then in its
        // turn among the four.
        if (rates.empty() || rates.back() != s.baud) {
            rates.push_back(s.baud);
        }
    }
    EXPECT_EQ(rates, (std::vector<int32_t>{9600, 57600, 19200, 9600, 1200}));
}

// The query is sent again at the rate the recovery found, and then the link goes back to
// the fastest rate, as at start-up.
TEST_F(CameraProtocol, RecoveryFindsTheCameraAtAnotherRate) {
    camera_link.desired_rate = 0;
    // The link itself starts at 9600, so the first attempts go unheard.
    test_camera.camera_baud = 19200;
    EXPECT_EQ(camera_command(QUERY_STATUS), CAMERA_NO_ERROR);
    int32_t status_baud = 0;
    for (const SentPacket& s : test_camera.sent) {
        // Ends up with the rate of the last status query, the one that was answered.
        status_baud = s.bytes[3] == 0x2E ? s.baud : status_baud;
    }
    EXPECT_EQ(status_baud, 19200);
    EXPECT_EQ(camera_link.actual_rate, 1);
    // The camera has moved along with the link; had only one side changed its rate, the next
    // command would fail.
    EXPECT_EQ(test_camera.camera_baud, 57600);
}

TEST_F(CameraProtocol, RegisterQueryAfterARecoveryIsAskedAsTheCallerGaveIt) {
    // Four replies with a bad checksum write their data over the N and register of the
    // request; the query sent after the recovery must still be N = 2 of register 0x35.
    camera_link.desired_rate = 0;
    int damaged = 0;
    test_camera.override_reply = [&](const Bytes& p, std::vector<PeerByte>& reply) {
        // Six bytes is the length of a query. All four attempts are damaged, which forces the
        // recovery; the query after it gets the normal answer.
        if (p.size() == 6 && p[3] == REG_ADC_WINDOW && damaged < 4) {
            ++damaged;
            // Taken as a request, the data bytes 0xC8 and 0x07 would ask for 200 bytes of register
            // 7.
            reply = clean({0x02, 0x02, 0xC8, 0x07, 0x00});
            return true;
        }
        reply = camera_reply(p);
        return true;
    };
    test_camera.registers[0x35] = {0xFF, 0x80};
    uint8_t window[256] = {2, REG_ADC_WINDOW}; // room for what a wrong request would bring
    EXPECT_EQ(camera_command(QUERY_REGISTER, window), CAMERA_NO_ERROR);
    EXPECT_EQ(count_packets(0x02, REG_PING), 1);
    EXPECT_EQ(test_camera.sent.back().bytes, (Bytes{0x02, 0x02, 0x01, 0x35, 0x00, 0x3A}));
    EXPECT_EQ(window[0], 0xFF);
    EXPECT_EQ(window[1], 0x80);
}

TEST_F(CameraProtocol, ClosedPortTimesOut) {
    test_camera.device_present = false;
    // Opened again so that the port notices that its device is gone.
    open_camera_port();
    EXPECT_EQ(camera_command(QUERY_STATUS), CAMERA_TIME_OUT);
    EXPECT_EQ(ping_camera(4), CAMERA_TIME_OUT);
}

TEST_F(CameraProtocol, ErrorReportLeavesGraphicsAndShowsTheCodesText) {
    app.app_state = Display;
    // The script must be in place before the call, which waits for a key. The dump comes ahead of
    // the Enter, while the message is still on the screen.
    headless_set_script("dump " + screen_dump_path("camera_error") + "\nkey Enter\n");
    show_camera_error(CAMERA_BAD_CHECKSUM);
    EXPECT_EQ(app.app_state, Menu);
    const std::string screen = read_screen_dump("camera_error");
    EXPECT_NE(screen.find("The following error occurred in talking to the camera:"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("BAD CHECKSUM"), std::string::npos);
}

// The codes are zero or negative, and the negated code picks the text: -4 gives entry 4. A
// positive code or one beyond the named errors gets the common text in place of a lookup outside
// the table.
TEST(CameraErrorTexts, TableByNegatedCode) {
    EXPECT_STREQ(camera_error_text(0), "NO ERROR");
    EXPECT_STREQ(camera_error_text(-4), "TIME OUT");
    EXPECT_STREQ(camera_error_text(-5), "EXPOSURE TIME OUT");
    EXPECT_STREQ(camera_error_text(-9), "COMMAND TIMEOUT");
    EXPECT_STREQ(camera_error_text(-10), "UNKNOWN ERROR");
    EXPECT_STREQ(camera_error_text(-11), "UNKNOWN ERROR");
    EXPECT_STREQ(camera_error_text(3), "UNKNOWN ERROR");
}

} // namespace
