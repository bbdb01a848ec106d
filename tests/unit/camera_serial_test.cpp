#include "camera/camera_command.h"
#include "camera/camera_error.h"
#include "camera/serial_port.h"
#include "camera_test_peer.h"
#include "core/settings.h"
#include "platform/serial.h"
#include "platform/serial_marking.h"
#include "platform/serial_tty.h"
#include "textui/status_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/file.h>
#include <thread>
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

// The receiver on its own thread, as the tty's receive thread is, against a reader on this
// one. Run under ThreadSanitizer too: the reader copies slots the receiver may be storing.
TEST(SerialRingThreads, AReaderThatKeepsUpGetsEveryByteInOrder) {
    serial_rx_clear();
    constexpr int BYTES = 200000;
    std::atomic<int> taken{0};
    std::thread receiver([&taken] {
        for (int i = 0; i < BYTES; ++i) {
            while (i - taken.load() > SERIAL_RING_BYTES - 56) {
                std::this_thread::yield(); // never more than 200 ahead
            }
            serial_receive(static_cast<uint8_t>(i % 251), 0);
        }
    });
    int wrong = 0;
    for (int i = 0; i < BYTES;) {
        if (!serial_rx_available()) {
            std::this_thread::yield();
            continue;
        }
        wrong += serial_rx_read() != i % 251 ? 1 : 0;
        taken = ++i;
    }
    receiver.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(serial_take_line_flags(), 0);
}

TEST(SerialRingThreads, AReceiverLappingTheReaderIsFlaggedAsOverflow) {
    serial_rx_clear();
    constexpr int RUNS = 20000;
    std::atomic<int> runs_stored{0};
    std::thread receiver([&runs_stored] {
        uint8_t run[64];
        for (int i = 0; i < 64; ++i) {
            run[i] = static_cast<uint8_t>(i);
        }
        for (int n = 0; n < RUNS; ++n) {
            serial_receive_bytes(run, sizeof run);
            ++runs_stored;
        }
    });
    // The reader starts late, so the receiver has lapped it at least once; from then on
    // both go at full speed over the same slots.
    while (runs_stored < 8) {
        std::this_thread::yield();
    }
    int out_of_range = 0;
    while (runs_stored < RUNS) {
        while (serial_rx_available()) {
            out_of_range += serial_rx_read() >= 64 ? 1 : 0;
        }
    }
    receiver.join();
    EXPECT_EQ(out_of_range, 0); // whatever is read is a byte that was received
    EXPECT_EQ(line_error_code(), CAMERA_OVER_RUN);
}

// What a reader waiting on the ring (on a thread of its own) was fed: before each byte, what
// it said it still needed; and the bytes waiting when its wait ended.
struct FedWait {
    std::vector<size_t> needs;
    size_t waiting_at_wake = 0;
};

// Feeds the bytes one at a time to a reader that waits for count (or the frame), each once
// the reader is seen waiting, until its wait ends; then the last step, when given (the
// receiver saying the rest is moments away), once the bytes are in.
FedWait feed_waiting_reader(const Bytes& bytes, size_t count, const SerialFrame* frame,
                            void (*last_step)() = nullptr) {
    serial_rx_clear();
    std::atomic<bool> woken{false};
    FedWait fed;
    std::thread reader([&] {
        serial_wait_rx(5000000, count, frame);
        woken = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const auto reader_waits = [&] {
        while (serial_rx_missing() == 0 && !woken && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        return !woken && serial_rx_missing() > 0;
    };
    for (uint8_t b : bytes) {
        if (!reader_waits()) {
            break;
        }
        fed.needs.push_back(serial_rx_missing());
        serial_receive(b, 0);
    }
    if (last_step != nullptr && reader_waits()) {
        last_step();
    }
    reader.join();
    while (serial_rx_available()) {
        serial_rx_read();
        ++fed.waiting_at_wake;
    }
    return fed;
}

// A reader says what it waits for and is woken once, when that has come: a count of bytes,
// a frame as long as its length byte says, at once when the frame does not start with its
// header, or a little early when the receiver says the rest is moments away.
TEST(SerialRingThreads, AWaitingReaderIsWokenOnceWhatItWaitsForHasCome) {
    const SerialFrame frame = {.header = 0x45, .trailer_bytes = 1};
    const std::vector<size_t> count_needs = {5, 4, 3, 2, 1};
    const FedWait counted = feed_waiting_reader(Bytes(5, 0x41), 5, nullptr);
    EXPECT_EQ(counted.needs, count_needs);
    EXPECT_EQ(counted.waiting_at_wake, 5u);

    // Header, length 4, four data bytes and the checksum: 7 bytes.
    const FedWait framed =
        feed_waiting_reader({0x45, 0x04, 0x10, 0x11, 0x12, 0x13, 0x7F}, 3, &frame);
    const std::vector<size_t> frame_needs = {3, 2, 5, 4, 3, 2, 1};
    EXPECT_EQ(framed.needs, frame_needs);
    EXPECT_EQ(framed.waiting_at_wake, 7u);

    const FedWait stray = feed_waiting_reader({0x00, 0x45, 0x04}, 3, &frame);
    EXPECT_EQ(stray.needs.size(), 1u); // woken by the byte that is not the header
    EXPECT_EQ(stray.waiting_at_wake, 1u);

    const FedWait early = feed_waiting_reader({0x41, 0x42}, 5, nullptr, serial_rx_rest_coming);
    EXPECT_EQ(early.needs.size(), 2u);
    EXPECT_EQ(early.waiting_at_wake, 2u);
}

// With only a frame's header in, the receiver expects the frame as long as the last one and
// lets it gather; a shorter frame still wakes its reader as its own length byte says.
size_t likely_after_header = 0;
void end_a_short_frame() {
    likely_after_header = serial_rx_likely_missing();
    serial_receive(0x00, 0); // no data
    serial_receive(0x45, 0); // the checksum: the header
}

TEST(SerialRingThreads, AFrameIsExpectedAsLongAsTheLastButWakesItsReaderWhenWhole) {
    const SerialFrame frame = {.header = 0x45, .trailer_bytes = 1};
    feed_waiting_reader({0x45, 0x04, 0x10, 0x11, 0x12, 0x13, 0x7F}, 3, &frame);
    const FedWait shorter = feed_waiting_reader({0x45}, 3, &frame, end_a_short_frame);
    EXPECT_EQ(likely_after_header, 6u); // the last frame's 7 bytes
    EXPECT_EQ(shorter.needs, std::vector<size_t>{3});
    EXPECT_EQ(shorter.waiting_at_wake, 3u);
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

// The status list's lines that contain the text.
int status_lines_with(const char* text) {
    int n = 0;
    for (int i = 0; i < status_messages.count; ++i) {
        n += std::strstr(status_messages.entries[i], text) != nullptr ? 1 : 0;
    }
    return n;
}

using CameraPort = SerialRing;

TEST_F(CameraPort, ALostLineIsOpenedAgainAtTheNextExchangeAtAFixedRate) {
    camera_link.desired_rate = RATE_9600; // no recovery through the rates
    serial_line_lost();                   // what the tty's receive thread reports on a hang-up
    EXPECT_TRUE(serial_lost());
    EXPECT_EQ(ping_camera(1), CAMERA_NO_ERROR);
    EXPECT_EQ(test_camera.opens, 2);
    EXPECT_FALSE(serial_lost());
}

TEST_F(CameraPort, APortThatDidNotOpenIsTriedAgainAtEachExchangeUntilClosed) {
    camera_link.desired_rate = RATE_9600;
    test_camera.device_present = false; // unplugged
    open_camera_port();
    EXPECT_EQ(ping_camera(2), CAMERA_TIME_OUT);
    test_camera.device_present = true; // plugged in again
    EXPECT_EQ(ping_camera(1), CAMERA_NO_ERROR);
    EXPECT_EQ(test_camera.opens, 2);

    close_camera_port(); // closed by the program: stays closed
    const uint8_t ping[2] = {0x45, 0x45};
    send_bytes(ping, 2, 0);
    EXPECT_EQ(test_camera.opens, 2);
    EXPECT_FALSE(camera_port_open());
}

TEST_F(CameraPort, AnOpenFailureIsSaidOnceUntilThePortOpensOrFailsOtherwise) {
    camera_link.desired_rate = RATE_9600;
    clear_status_messages();
    test_camera.device_present = false;
    test_camera.open_error = EACCES;
    open_camera_port();
    open_camera_port();
    ping_camera(2); // each exchange tries again
    EXPECT_EQ(status_lines_with("Permission denied"), 1);
    test_camera.open_error = EBUSY;
    open_camera_port();
    EXPECT_EQ(status_lines_with("busy"), 1);
    test_camera.device_present = true;
    open_camera_port();
    test_camera.device_present = false;
    open_camera_port();
    EXPECT_EQ(status_lines_with("busy"), 2); // said again after the port had opened
    EXPECT_EQ(status_messages.count, 3);
}

TEST(CameraPortTexts, NameThePortTheDeviceTheReasonAndTheFix) {
    struct Case {
        const char* rule;
        int16_t com_port;
        const char* path;
        int error;
        const char* report;
        const char* status;
    };
    const std::string long_path = "/dev/serial/by-id/usb-0403_6001_Serial_Converter_A1B2C3-if00";
    const Case cases[] = {
        {"not in dialout", 0, "/dev/ttyS0", EACCES,
         "astrivel: cannot open COM1 (/dev/ttyS0): Permission denied. Add yourself to the "
         "dialout group (sudo usermod -aG dialout $USER), then log in again.",
         "COM1 /dev/ttyS0: Permission denied; join group dialout, then log in again"},
        {"held by another program", 1, "/dev/ttyUSB0", EBUSY,
         "astrivel: cannot open COM2 (/dev/ttyUSB0): Device or resource busy. Another program "
         "holds the port: end it, then try again.",
         "COM2 /dev/ttyUSB0: Device or resource busy; another program holds it"},
        {"no such device", 1, "/dev/ttyS1", ENOENT,
         "astrivel: cannot open COM2 (/dev/ttyS1): No such file or directory. No such device: "
         "check ASTRIVEL_COM2, or plug the adapter in.",
         "COM2 /dev/ttyS1: No such file or directory; check ASTRIVEL_COM2"},
        {"not a tty", 0, "/dev/null", ENOTTY,
         "astrivel: cannot open COM1 (/dev/null): Inappropriate ioctl for device. It is not a "
         "serial port: check ASTRIVEL_COM1.",
         "COM1 /dev/null: Inappropriate ioctl for device; not a serial port"},
        {"no known fix", 0, "/dev/ttyS0", EIO,
         "astrivel: cannot open COM1 (/dev/ttyS0): Input/output error.",
         "COM1 /dev/ttyS0: Input/output error"},
        {"a long path is left to the report", 0, long_path.c_str(), EACCES, nullptr,
         "COM1: Permission denied; join group dialout, then log in again"},
    };
    for (const Case& c : cases) {
        const PortFailureTexts texts = port_failure_texts(c.com_port, c.path, c.error);
        if (c.report != nullptr) {
            EXPECT_EQ(texts.report, c.report) << c.rule;
        } else {
            EXPECT_NE(texts.report.find(c.path), std::string::npos) << c.rule;
        }
        EXPECT_EQ(texts.status, c.status) << c.rule;
        EXPECT_LE(texts.status.size(), PORT_FAILURE_STATUS_CHARS) << c.rule;
        // The note for later errors: the status line, or without the path where that is
        // too long for a message box's line.
        EXPECT_LE(texts.note.size(), PORT_FAILURE_NOTE_CHARS) << c.rule;
        const std::string status = c.status;
        const std::string without_path = status.substr(0, 4) + status.substr(status.find(": "));
        EXPECT_TRUE(texts.note == status || texts.note == without_path)
            << c.rule << ": " << texts.note;
    }
    EXPECT_EQ(PORT_FAILURE_STATUS_CHARS, static_cast<size_t>(STATUS_MESSAGE_WIDTH));
}

TEST(SerialRates, CodesGiveTheirRatesAndOthersNineSixHundred) {
    const std::pair<int16_t, int32_t> cases[] = {{1, 57600}, {2, 19200}, {3, 9600},
                                                 {4, 1200},  {0, 9600},  {5, 9600}};
    for (const auto& [code, baud] : cases) {
        EXPECT_EQ(baud_for_rate_code(code), baud) << code;
    }
}

TEST(SerialRates, PortPathsComeFromTheEnvironmentWithTtySDefaults) {
    const int16_t kept = camera_link.com_port;
    unsetenv("ASTRIVEL_COM1");
    unsetenv("ASTRIVEL_COM2");
    camera_link.com_port = 0;
    EXPECT_STREQ(camera_port_path(), "/dev/ttyS0");
    camera_link.com_port = 1;
    EXPECT_STREQ(camera_port_path(), "/dev/ttyS1");
    setenv("ASTRIVEL_COM2", "/tmp/camera-line", 1);
    EXPECT_STREQ(camera_port_path(), "/tmp/camera-line");
    unsetenv("ASTRIVEL_COM2");
    camera_link.com_port = kept;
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

TEST(SerialTty, JudgesTheLineByWhatTookAndLetsParityGo) {
    termios wanted{};
    speed_t speed{};
    ASSERT_TRUE(tty_speed_for_baud(57600, speed));
    tty_line_termios(wanted, speed);
    struct Case {
        const char* rule;
        void (*change)(termios&);
        bool took;
    };
    const Case cases[] = {
        {"everything took", [](termios&) {}, true},
        {"parity dropped (a pseudo-terminal)", [](termios& t) { t.c_cflag &= ~PARENB; }, true},
        {"another rate", [](termios& t) { cfsetospeed(&t, B9600); }, false},
        {"another input rate", [](termios& t) { cfsetispeed(&t, B9600); }, false},
        {"seven bits", [](termios& t) { t.c_cflag = (t.c_cflag & ~CSIZE) | CS7; }, false},
        {"two stop bits", [](termios& t) { t.c_cflag |= CSTOPB; }, false},
        {"still canonical", [](termios& t) { t.c_lflag |= ICANON; }, false},
        {"errors not marked", [](termios& t) { t.c_iflag &= ~PARMRK; }, false},
        {"output processed", [](termios& t) { t.c_oflag |= OPOST; }, false},
        {"reads wait for two bytes", [](termios& t) { t.c_cc[VMIN] = 2; }, false},
    };
    for (const Case& c : cases) {
        termios now = wanted;
        c.change(now);
        EXPECT_EQ(tty_line_took(wanted, now), c.took) << c.rule;
    }
}

// A pseudo-terminal standing in for the serial line: the test holds the master, the
// program opens the slave.
struct Pty {
    int master = -1;
    std::string slave;

    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            return;
        }
        termios raw{};
        tcgetattr(master, &raw);
        cfmakeraw(&raw);
        tcsetattr(master, TCSANOW, &raw);
        slave = ptsname(master);
    }
    ~Pty() {
        serial_close();
        if (master >= 0) {
            close(master);
        }
    }
    // Reads count bytes the program sent, waiting up to 2 s for each piece.
    Bytes read_sent(size_t count) const {
        Bytes got(count);
        size_t n = 0;
        while (n < count) {
            pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 2000) != 1) {
                break;
            }
            const ssize_t r = read(master, got.data() + n, count - n);
            if (r <= 0) {
                break;
            }
            n += static_cast<size_t>(r);
        }
        got.resize(n);
        return got;
    }
};

// Waits (on the ring) up to about 2 s until count bytes have arrived.
Bytes receive(size_t count) {
    Bytes received;
    for (int i = 0; i < 200 && received.size() < count; ++i) {
        serial_wait_rx(10000);
        while (serial_rx_available()) {
            received.push_back(serial_rx_read());
        }
    }
    return received;
}

// The tty device on a pseudo-terminal (which keeps no parity): bytes both ways, a data
// byte 0xFF among them, and the rate seen from the other end.
TEST(SerialTty, CarriesBytesBothWaysOverAPseudoTerminal) {
    const Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    ASSERT_EQ(serial_open(pty.slave.c_str(), 19200), 0);

    termios seen{};
    ASSERT_EQ(tcgetattr(pty.master, &seen), 0);
    EXPECT_EQ(cfgetospeed(&seen), static_cast<speed_t>(B19200));

    const uint8_t out[3] = {0x02, 0xFF, 0x10};
    serial_write(out, 3);
    EXPECT_EQ(pty.read_sent(3), Bytes(out, out + 3));

    const uint8_t in[4] = {0xFF, 0x06, 0x00, 0xFF};
    ASSERT_EQ(write(pty.master, in, 4), 4);
    EXPECT_EQ(receive(4), Bytes(in, in + 4));
    EXPECT_EQ(serial_take_line_flags(), 0);
}

// tcsetattr fails with EINVAL on a pseudo-terminal when nothing but the parity it drops
// would change; the line is set all the same.
TEST(SerialTty, ReopensAtTheRateTheLineAlreadyHas) {
    const Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    for (int32_t baud : {57600, 57600, 9600, 9600}) {
        ASSERT_EQ(serial_open(pty.slave.c_str(), baud), 0) << baud;
        const uint8_t ping[2] = {0x37, static_cast<uint8_t>(baud & 0xFF)};
        serial_write(ping, 2);
        EXPECT_EQ(pty.read_sent(2), Bytes(ping, ping + 2)) << baud;
        const uint8_t reply[2] = {0x06, static_cast<uint8_t>(baud >> 8)};
        ASSERT_EQ(write(pty.master, reply, 2), 2);
        EXPECT_EQ(receive(2), Bytes(reply, reply + 2)) << baud;
    }
}

TEST(SerialTty, AHangUpIsReportedAsALostLine) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    ASSERT_EQ(serial_open(pty.slave.c_str(), 9600), 0);
    EXPECT_FALSE(serial_lost());
    close(pty.master); // the far end goes away
    pty.master = -1;
    for (int i = 0; i < 200 && !serial_lost(); ++i) {
        serial_wait_rx(10000);
    }
    EXPECT_TRUE(serial_lost());
    EXPECT_TRUE(serial_is_open()); // to its users, until they open it again
    const uint8_t ping[2] = {0x37, 0x37};
    serial_write(ping, 2); // goes nowhere, and returns
    serial_close();
    EXPECT_FALSE(serial_lost());
}

// A reader that stopped leaves the line's buffer full: a write gives the rest up by its
// deadline instead of waiting for ever, and the line carries bytes again once read.
TEST(SerialTty, AWriteToAStoppedReaderGivesUpAndTheLineLivesOn) {
    const Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    ASSERT_EQ(serial_open(pty.slave.c_str(), 57600), 0);
    auto filled = std::async(std::launch::async, [] {
        // Blocks until one of them has to wait: the line is full then.
        const Bytes block(1024, 0x55);
        for (int i = 0; i < 64; ++i) {
            const auto start = std::chrono::steady_clock::now();
            serial_write(block.data(), block.size());
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100)) {
                break;
            }
        }
        const uint8_t packet[7] = {0x01, 0x02, 0x00, 0x2F, 0x00, 0x01, 0x33};
        serial_write(packet, sizeof packet); // the line is full: dropped
    });
    ASSERT_EQ(filled.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "a write to a full line did not return";
    // The reader wakes up and drains the line; a new write goes through.
    uint8_t drain[4096];
    while (true) {
        pollfd p = {pty.master, POLLIN, 0};
        if (poll(&p, 1, 100) != 1 || read(pty.master, drain, sizeof drain) <= 0) {
            break;
        }
    }
    const uint8_t ping[2] = {0x37, 0x37};
    serial_write(ping, 2);
    EXPECT_EQ(pty.read_sent(2), Bytes(ping, ping + 2));
}

TEST(SerialTty, WriteDeadlinesAreTheWireTimeAndAMargin) {
    const uint64_t margin = tty_write_deadline_us(0, 57600);
    EXPECT_GT(margin, 0u);
    EXPECT_EQ(tty_write_deadline_us(1200, 1200) - margin, 11000000u); // 11 bits a byte
    EXPECT_EQ(tty_write_deadline_us(576, 57600) - margin, 110000u);
}

TEST(SerialTty, APortHeldByAnotherProgramIsBusy) {
    const Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    const int other = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(serial_open(pty.slave.c_str(), 9600), EBUSY);
    EXPECT_FALSE(serial_is_open());
    close(other);
    EXPECT_EQ(serial_open(pty.slave.c_str(), 9600), 0);
}

TEST(SerialTty, ADeviceThatCannotBeOpenedIsReported) {
    EXPECT_EQ(serial_open("/nonexistent/ttyS9", 9600), ENOENT);
    EXPECT_FALSE(serial_is_open());
    EXPECT_EQ(serial_open("/dev/null", 9600), ENOTTY); // not a tty
}

} // namespace
