// The serial driver's tty device. A receive thread plays the part of the receive
// interrupt: it waits on the tty, undoes the marking of damaged bytes, and hands every
// byte with its line errors to the driver's ring. Overruns are not marked in the stream;
// the thread reads the driver's error counters to see them (and to tell parity errors
// from framing errors). When the tty hangs up (the adapter unplugged, the far end of a
// pseudo-terminal gone) the thread tells the driver the line is lost and ends.
#include "platform/serial_tty.h"
#include "platform/serial.h"
#include "platform/serial_marking.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

struct ErrorCounts {
    bool known = false;
    int frame = 0;
    int parity = 0;
    int overrun = 0;
};

struct TtyLine {
    int fd = -1;
    int32_t baud = 0;
    int stop_fd = -1; // an eventfd that wakes the receive thread to end it
    std::thread receiver;
    MarkDecoder decoder = {};
    ErrorCounts counts = {};
};

TtyLine tty;

ErrorCounts read_error_counts(int fd) {
    serial_icounter_struct icount{};
    if (ioctl(fd, TIOCGICOUNT, &icount) != 0) {
        return {};
    }
    return {true, icount.frame, icount.parity, icount.overrun + icount.buf_overrun};
}

// The error bits of the bytes marked in one read: taken from what the counters did
// meanwhile. Without counters a marked zero is a break (a framing error at the receiver)
// and any other marked byte a parity error.
uint8_t marked_byte_errors(const ErrorCounts& before, const ErrorCounts& after, uint8_t byte) {
    uint8_t errors = 0;
    if (before.known && after.known) {
        if (after.frame != before.frame) {
            errors |= LINE_FRAMING_ERROR;
        }
        if (after.parity != before.parity) {
            errors |= LINE_PARITY_ERROR;
        }
    }
    if (errors == 0) {
        errors = byte == 0 ? LINE_FRAMING_ERROR : LINE_PARITY_ERROR;
    }
    return errors;
}

constexpr size_t READ_CHUNK = 512;

// Hands one read's bytes to the ring: runs of good bytes together, damaged ones one by one.
void deliver(const uint8_t* raw, size_t count) {
    DecodedByte decoded[READ_CHUNK + 1];
    const size_t n = decode_marked_bytes(tty.decoder, raw, count, decoded);
    // A tty without the counters (a pseudo-terminal) is not asked again at every read.
    const ErrorCounts after = tty.counts.known ? read_error_counts(tty.fd) : ErrorCounts{};
    if (after.known && tty.counts.known && after.overrun != tty.counts.overrun) {
        serial_add_line_flags(LINE_OVERRUN);
    }
    uint8_t run[READ_CHUNK + 1];
    size_t run_length = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!decoded[i].damaged) {
            run[run_length++] = decoded[i].byte;
            continue;
        }
        serial_receive_bytes(run, run_length);
        run_length = 0;
        serial_receive(decoded[i].byte, marked_byte_errors(tty.counts, after, decoded[i].byte));
    }
    serial_receive_bytes(run, run_length);
    tty.counts = after;
}

// The longest the receiver lets bytes gather on the tty before it reads them: well inside
// the two ticks a reply reader waits for its next byte, so that a byte that came is in the
// ring long before the reader would give up on it.
constexpr uint64_t GATHER_MAX_US = 20000;

uint64_t monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// When the reader waits for more of a reply than has come, how long to let the rest gather
// on the tty before the next read: the wire time at the line's rate of all but the last
// byte, which is read as soon as it is there. 0 when the next byte is to be read as it
// comes.
uint64_t gather_us(size_t missing, int32_t baud) {
    if (missing < 2 || baud <= 0) {
        return 0;
    }
    constexpr uint64_t BITS_PER_BYTE = 11;
    const uint64_t us = (missing - 1) * BITS_PER_BYTE * 1000000u / static_cast<uint64_t>(baud);
    return us < GATHER_MAX_US ? us : GATHER_MAX_US;
}

// A thread that slept a while wakes late (on a virtual machine by a byte time or more at
// 57600 baud): the receiver keeps how late its recent sleeps ended and ends the next ones
// that much sooner, so that the last byte still comes after the read, to be read as soon
// as it is there.
struct GatherTiming {
    uint64_t late_us = 0;
};
constexpr uint64_t LATE_COUNTED_MAX_US = 2000;

// Sleeps for about us, or until the thread is asked to end (then false).
bool gather(int stop_fd, uint64_t us, GatherTiming& timing) {
    if (us <= timing.late_us) {
        return true;
    }
    const uint64_t planned_us = us - timing.late_us;
    pollfd stop = {stop_fd, POLLIN, 0};
    const timespec wait = {static_cast<time_t>(planned_us / 1000000u),
                           static_cast<long>(planned_us % 1000000u) * 1000};
    const uint64_t start_us = monotonic_us();
    if (ppoll(&stop, 1, &wait, nullptr) > 0 && (stop.revents & POLLIN) != 0) {
        return false;
    }
    const uint64_t slept_us = monotonic_us() - start_us;
    const uint64_t late_us = slept_us > planned_us ? slept_us - planned_us : 0;
    timing.late_us = (3 * timing.late_us + std::min(late_us, LATE_COUNTED_MAX_US)) / 4;
    return true;
}

// While the reader waits for more than has come, sleeps while it gathers and reads it in
// one piece; once only its last byte is to come, the reader is woken to be ready for it.
// False when the thread is asked to end. A read that finds nothing, or fails, is left to
// the next poll.
bool gather_rest(int fd, int stop_fd, int32_t baud, GatherTiming& timing, uint8_t* raw) {
    for (;;) {
        const uint64_t us = gather_us(serial_rx_likely_missing(), baud);
        if (us == 0) {
            return true;
        }
        if (!gather(stop_fd, us, timing)) {
            return false;
        }
        const ssize_t got = read(fd, raw, READ_CHUNK);
        if (got <= 0) {
            return true;
        }
        deliver(raw, static_cast<size_t>(got));
        const size_t missing = serial_rx_missing();
        if (missing > 0 && gather_us(missing, baud) == 0) {
            serial_rx_rest_coming();
        }
    }
}

// A hang-up shows as POLLHUP or POLLERR, or as a read that returns nothing or fails.
//
// A byte wakes the thread as it comes; when the reader waits for more of a reply than that,
// the thread sleeps while the rest gathers on the tty and reads it in one piece, so that a
// reply costs a few wake-ups rather than one a byte.
void receive_loop(int fd, int stop_fd, int32_t baud) {
    // Its sleeps end on time, not up to the default 50 us late.
    prctl(PR_SET_TIMERSLACK, 1UL);
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    uint8_t raw[READ_CHUNK];
    GatherTiming timing;
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            serial_line_lost();
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) {
            serial_line_lost();
            return;
        }
        const ssize_t got = read(fd, raw, sizeof raw);
        if (got > 0) {
            deliver(raw, static_cast<size_t>(got));
            if (!gather_rest(fd, stop_fd, baud, timing, raw)) {
                return;
            }
            continue;
        }
        const bool nothing_yet = got < 0 && (errno == EAGAIN || errno == EINTR);
        if (!nothing_yet || (fds[0].revents & POLLHUP) != 0) {
            serial_line_lost();
            return;
        }
    }
}

// Asks the driver to pass bytes on at once (USB adapters otherwise hold them for up to
// 16 ms, which would dominate each request-reply exchange). Not every tty has this.
void ask_low_latency(int fd) {
    serial_struct info{};
    if (ioctl(fd, TIOCGSERIAL, &info) == 0) {
        info.flags |= ASYNC_LOW_LATENCY;
        ioctl(fd, TIOCSSERIAL, &info);
    }
}

// Sets the line up and judges the result by reading it back: tcsetattr may fail with
// EINVAL when a pseudo-terminal drops the parity and nothing else changes (a reopen at the
// rate the line already has), and succeed when only some of the settings took.
int set_line(int fd, int32_t baud) {
    speed_t speed{};
    termios wanted{};
    if (!tty_speed_for_baud(baud, speed)) {
        return EINVAL;
    }
    if (tcgetattr(fd, &wanted) != 0) {
        return errno;
    }
    tty_line_termios(wanted, speed);
    const int set_error = tcsetattr(fd, TCSANOW, &wanted) != 0 ? errno : 0;
    termios now{};
    if (tcgetattr(fd, &now) != 0) {
        return errno;
    }
    if (tty_line_took(wanted, now)) {
        return 0;
    }
    return set_error != 0 ? set_error : EINVAL;
}

void tty_close() {
    if (tty.fd < 0) {
        return;
    }
    const uint64_t one = 1;
    if (write(tty.stop_fd, &one, sizeof one) < 0) {
        // The thread also ends on the tty's closing below.
    }
    if (tty.receiver.joinable()) {
        tty.receiver.join();
    }
    ioctl(tty.fd, TIOCNXCL);
    close(tty.fd);
    close(tty.stop_fd);
    tty.fd = -1;
    tty.stop_fd = -1;
}

// Starts the receive thread with every signal blocked in it, so that the program's signal
// handlers run on the program's own thread.
std::thread start_receiver(int fd, int stop_fd, int32_t baud) {
    sigset_t all;
    sigset_t kept;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kept);
    std::thread receiver(receive_loop, fd, stop_fd, baud);
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    return receiver;
}

int tty_open(const char* path, int32_t baud) {
    tty_close();
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // One program on the line at a time.
    int error = flock(fd, LOCK_EX | LOCK_NB) != 0 ? (errno == EWOULDBLOCK ? EBUSY : errno) : 0;
    if (error == 0) {
        error = set_line(fd, baud);
    }
    const int stop_fd = error == 0 ? eventfd(0, EFD_CLOEXEC) : -1;
    if (error == 0 && stop_fd < 0) {
        error = errno;
    }
    if (error != 0) {
        close(fd);
        return error;
    }
    ioctl(fd, TIOCEXCL);
    ask_low_latency(fd);
    tcflush(fd, TCIOFLUSH);
    tty.fd = fd;
    tty.baud = baud;
    tty.stop_fd = stop_fd;
    tty.decoder = {};
    tty.counts = read_error_counts(fd);
    tty.receiver = start_receiver(fd, stop_fd, baud);
    return 0;
}

// A reader that stopped (the far end of a pseudo-terminal suspended) leaves the tty's
// buffer full; the bytes that do not go out by the deadline are dropped, and the reply
// then times out as on a dead line.
void tty_write(const uint8_t* bytes, size_t count) {
    const uint64_t deadline_us = monotonic_us() + tty_write_deadline_us(count, tty.baud);
    size_t done = 0;
    while (done < count && tty.fd >= 0) {
        const ssize_t n = write(tty.fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            return; // the line is gone; the reply will time out
        }
        const uint64_t now_us = monotonic_us();
        if (now_us >= deadline_us) {
            return;
        }
        pollfd out = {tty.fd, POLLOUT, 0};
        poll(&out, 1, static_cast<int>((deadline_us - now_us + 999) / 1000));
    }
}

} // namespace

bool tty_speed_for_baud(int32_t baud, speed_t& speed) {
    switch (baud) {
    case 57600: speed = B57600; return true;
    case 19200: speed = B19200; return true;
    case 9600: speed = B9600; return true;
    case 1200: speed = B1200; return true;
    default: return false;
    }
}

void tty_line_termios(termios& t, speed_t speed) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY);
    t.c_iflag |= INPCK | PARMRK;
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | PARENB | CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
}

bool tty_line_took(const termios& wanted, const termios& now) {
    constexpr tcflag_t CFLAG_CHECKED = CSIZE | PARODD | CSTOPB | CRTSCTS | CLOCAL | CREAD;
    constexpr tcflag_t IFLAG_CHECKED = IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL |
                                       IXON | IXOFF | IXANY | INPCK | PARMRK;
    constexpr tcflag_t LFLAG_CHECKED = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
    return cfgetospeed(&now) == cfgetospeed(&wanted) && cfgetispeed(&now) == cfgetispeed(&wanted) &&
           (now.c_cflag & CFLAG_CHECKED) == (wanted.c_cflag & CFLAG_CHECKED) &&
           (now.c_iflag & IFLAG_CHECKED) == (wanted.c_iflag & IFLAG_CHECKED) &&
           (now.c_lflag & LFLAG_CHECKED) == (wanted.c_lflag & LFLAG_CHECKED) &&
           (now.c_oflag & OPOST) == (wanted.c_oflag & OPOST) &&
           now.c_cc[VMIN] == wanted.c_cc[VMIN] && now.c_cc[VTIME] == wanted.c_cc[VTIME];
}

uint64_t tty_write_deadline_us(size_t count, int32_t baud) {
    constexpr uint64_t BITS_PER_BYTE = 11; // start, 8 data, parity, stop
    constexpr uint64_t MARGIN_US = 250000;
    const uint64_t rate = baud > 0 ? static_cast<uint64_t>(baud) : 1200;
    return count * BITS_PER_BYTE * 1000000u / rate + MARGIN_US;
}

const SerialDevice tty_serial_device = {"tty", tty_open, tty_close, tty_write, nullptr};
