#include "camera/camera_error.h"
#include "camera/serial_port.h"
#include "camera_test_peer.h"
#include "core/settings.h"
#include "platform/serial.h"
#include "platform/serial_marking.h"
#include "platform/serial_tty.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

class SerialRing : public ::testing::Test {
  protected:
    void SetUp() override { peer_install(); }
    void TearDown() override { peer_uninstall(); }
};

TEST_F(SerialRing, HoldsTwoHundredFiftyFiveBytesAndTheNextLosesThemAll) {
    for (int i = 0; i < 255; ++i) {
        serial_receive(static_cast<uint8_t>(i), 0);
    }
    EXPECT_EQ(take_line_flags(), 0);
    for (int i = 0; i < 255; ++i) {
        ASSERT_EQ(rx_available(), 1);
        ASSERT_EQ(rx_read(), i);
    }
    EXPECT_EQ(rx_available(), 0);
    EXPECT_EQ(rx_read(), 0); // empty reads 0

    rx_clear();
    for (int i = 0; i < 256; ++i) {
        serial_receive(static_cast<uint8_t>(i), 0);
    }
    EXPECT_EQ(rx_available(), 0);
    EXPECT_EQ(line_error_code(), CAMERA_OVER_RUN);
    EXPECT_EQ(line_error_code(), CAMERA_NO_ERROR); // taken and cleared
}

TEST_F(SerialRing, DamagedBytesAreDroppedAndTheirErrorsRankedOverflowFramingParity) {
    struct Case {
        const char* rule;
        uint8_t flags;
        CameraError code;
    };
    const Case cases[] = {
        {"parity alone", LINE_PARITY_ERROR, CAMERA_PARITY_ERROR},
        {"framing alone", LINE_FRAMING_ERROR, CAMERA_FRAMING_ERROR},
        {"framing before parity", LINE_FRAMING_ERROR | LINE_PARITY_ERROR, CAMERA_FRAMING_ERROR},
        {"overrun gives no code", LINE_OVERRUN, CAMERA_NO_ERROR},
        {"overflow first", LINE_RING_OVERFLOW | LINE_FRAMING_ERROR, CAMERA_OVER_RUN},
    };
    for (const Case& c : cases) {
        rx_clear();
        serial_receive(0x41, 0);
        if ((c.flags & LINE_RING_OVERFLOW) != 0) {
            for (int i = 0; i < 255; ++i) {
                serial_receive(0, 0);
            }
        }
        serial_receive(0x42, c.flags & LINE_BYTE_ERRORS);
        serial_receive(0x43, 0);
        if ((c.flags & LINE_RING_OVERFLOW) == 0) {
            EXPECT_EQ(rx_read(), 0x41) << c.rule;
            EXPECT_EQ(rx_read(), 0x43) << c.rule; // the damaged byte is not stored
            EXPECT_EQ(rx_available(), 0) << c.rule;
        }
        EXPECT_EQ(line_error_code(), c.code) << c.rule;
        EXPECT_EQ(take_line_flags(), 0) << c.rule;
    }
}

TEST_F(SerialRing, ReopeningClosesFirstAndAMissingDeviceLeavesThePortClosed) {
    EXPECT_EQ(test_camera.opens, 1);
    open_camera_port();
    EXPECT_EQ(test_camera.closes, 1);
    EXPECT_EQ(test_camera.opens, 2);
    EXPECT_TRUE(camera_port_open());

    test_camera.device_present = false;
    open_camera_port();
    EXPECT_FALSE(camera_port_open());
    const uint8_t ping[2] = {0x45, 0x45};
    send_bytes(ping, 2, 0); // nothing happens on a closed port
    EXPECT_EQ(test_camera.sent.size(), 0u);
}

TEST_F(SerialRing, PacedSendingLeavesTwoTicksAfterTheLastStart) {
    const uint8_t b[1] = {0x37};
    send_bytes(b, 1, 0);
    send_bytes(b, 1, 1);
    send_bytes(b, 1, 0);
    ASSERT_EQ(test_camera.sent.size(), 3u);
    const uint64_t tick_us = 54925;
    EXPECT_GE(test_camera.sent[1].at_us - test_camera.sent[0].at_us, tick_us);
    EXPECT_LE(test_camera.sent[1].at_us - test_camera.sent[0].at_us, 2 * tick_us + 1000);
    EXPECT_EQ(test_camera.sent[2].at_us, test_camera.sent[1].at_us);
}

TEST(SerialRates, CodesGiveTheirRatesAndOthersNineSixHundred) {
    const std::pair<int16_t, int32_t> cases[] = {{1, 57600}, {2, 19200}, {3, 9600},
                                                 {4, 1200},  {0, 9600},  {5, 9600}};
    for (const auto& [code, baud] : cases) {
        EXPECT_EQ(baud_for_rate_code(code), baud) << code;
    }
}

TEST(SerialRates, PortPathsComeFromTheEnvironmentWithTtySDefaults) {
    const int16_t kept = settings.Com_port;
    unsetenv("ASTRIVEL_COM1");
    unsetenv("ASTRIVEL_COM2");
    settings.Com_port = 0;
    EXPECT_STREQ(camera_port_path(), "/dev/ttyS0");
    settings.Com_port = 1;
    EXPECT_STREQ(camera_port_path(), "/dev/ttyS1");
    setenv("ASTRIVEL_COM2", "/tmp/camera-line", 1);
    EXPECT_STREQ(camera_port_path(), "/tmp/camera-line");
    unsetenv("ASTRIVEL_COM2");
    settings.Com_port = kept;
}

TEST(SerialMarking, UndoesTheTtysMarksAlsoAcrossReads) {
    struct Case {
        const char* rule;
        std::vector<Bytes> reads;
        std::vector<std::pair<uint8_t, bool>> out;
    };
    const Case cases[] = {
        {"plain bytes", {{0x01, 0x7F}}, {{0x01, false}, {0x7F, false}}},
        {"doubled FF is data", {{0xFF, 0xFF, 0x02}}, {{0xFF, false}, {0x02, false}}},
        {"FF 00 x is a damaged x", {{0xFF, 0x00, 0x55, 0x03}}, {{0x55, true}, {0x03, false}}},
        {"a break", {{0xFF, 0x00, 0x00}}, {{0x00, true}}},
        {"mark split over reads", {{0x10, 0xFF}, {0x00}, {0x66}}, {{0x10, false}, {0x66, true}}},
        {"FF split over reads", {{0xFF}, {0xFF}}, {{0xFF, false}}},
        {"unexpected byte after FF", {{0xFF, 0x12}}, {{0xFF, false}, {0x12, false}}},
    };
    for (const Case& c : cases) {
        MarkDecoder decoder;
        std::vector<std::pair<uint8_t, bool>> got;
        for (const Bytes& raw : c.reads) {
            DecodedByte out[16];
            const size_t n = decode_marked_bytes(decoder, raw.data(), raw.size(), out);
            for (size_t i = 0; i < n; ++i) {
                got.emplace_back(out[i].byte, out[i].damaged);
            }
        }
        EXPECT_EQ(got, c.out) << c.rule;
    }
}

TEST(SerialTty, AsksForRawEightBitsEvenParityOneStopBitWithMarkedErrors) {
    termios t{};
    t.c_iflag = IGNPAR | ISTRIP | ICRNL | IXON | IGNBRK;
    t.c_oflag = OPOST;
    t.c_lflag = ECHO | ICANON | ISIG;
    t.c_cflag = PARODD | CSTOPB | CS7 | CRTSCTS;
    speed_t speed{};
    ASSERT_TRUE(tty_speed_for_baud(57600, speed));
    tty_line_termios(t, speed);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB | CLOCAL | CREAD | CRTSCTS),
              static_cast<tcflag_t>(CS8 | PARENB | CLOCAL | CREAD));
    EXPECT_EQ(t.c_iflag & (INPCK | PARMRK | IGNPAR | ISTRIP | IGNBRK | BRKINT | ICRNL | IXON),
              static_cast<tcflag_t>(INPCK | PARMRK));
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B57600));
    EXPECT_FALSE(tty_speed_for_baud(2400, speed));
}

// The tty device on a pseudo-terminal (which keeps no parity): bytes both ways, a data
// byte 0xFF among them, and the rate seen from the other end.
TEST(SerialTty, CarriesBytesBothWaysOverAPseudoTerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    termios raw{};
    tcgetattr(master, &raw);
    cfmakeraw(&raw);
    tcsetattr(master, TCSANOW, &raw);
    ASSERT_TRUE(serial_open(ptsname(master), 19200));

    termios seen{};
    ASSERT_EQ(tcgetattr(master, &seen), 0);
    EXPECT_EQ(cfgetospeed(&seen), static_cast<speed_t>(B19200));

    const uint8_t out[3] = {0x02, 0xFF, 0x10};
    serial_write(out, 3);
    uint8_t got[3] = {};
    size_t n = 0;
    while (n < 3) {
        pollfd p = {master, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 2000), 1);
        const ssize_t r = read(master, got + n, 3 - n);
        ASSERT_GT(r, 0);
        n += static_cast<size_t>(r);
    }
    EXPECT_EQ(Bytes(got, got + 3), Bytes(out, out + 3));

    const uint8_t in[4] = {0xFF, 0x06, 0x00, 0xFF};
    ASSERT_EQ(write(master, in, 4), 4);
    Bytes received;
    for (int i = 0; i < 200 && received.size() < 4; ++i) {
        serial_wait_rx(10000);
        while (serial_rx_available()) {
            received.push_back(serial_rx_read());
        }
    }
    EXPECT_EQ(received, Bytes(in, in + 4));
    EXPECT_EQ(serial_take_line_flags(), 0);
    serial_close();
    close(master);
}

TEST(SerialTty, ADeviceThatCannotBeOpenedIsReported) {
    EXPECT_FALSE(serial_open("/nonexistent/ttyS9", 9600));
    EXPECT_FALSE(serial_is_open());
    EXPECT_FALSE(serial_open("/dev/null", 9600)); // not a tty
}

} // namespace
