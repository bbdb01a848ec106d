// The serial driver's tty device. A receive thread plays the part of the receive
// interrupt: it waits on the tty, undoes the marking of damaged bytes, and hands every
// byte with its line errors to the driver's ring. Overruns are not marked in the stream;
// the thread reads the driver's error counters to see them (and to tell parity errors
// from framing errors).
#include "platform/serial_tty.h"
#include "platform/serial.h"
#include "platform/serial_marking.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <thread>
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
    const ErrorCounts after = read_error_counts(tty.fd);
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

void receive_loop(int fd, int stop_fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    uint8_t raw[READ_CHUNK];
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) {
            return;
        }
        const ssize_t got = read(fd, raw, sizeof raw);
        if (got > 0) {
            deliver(raw, static_cast<size_t>(got));
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            // The other end went away (a pseudo-terminal whose master closed): wait a little
            // rather than spin on the hang-up, the device may come back.
            poll(&fds[1], 1, 50);
            if (fds[1].revents != 0) {
                return;
            }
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

bool set_line(int fd, int32_t baud) {
    speed_t speed{};
    termios t{};
    if (!tty_speed_for_baud(baud, speed) || tcgetattr(fd, &t) != 0) {
        return false;
    }
    tty_line_termios(t, speed);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        return false;
    }
    // tcsetattr succeeds when only some of the settings took; the rate and the byte size
    // must have. Parity may not: a pseudo-terminal drops it, and the line works without.
    termios now{};
    if (tcgetattr(fd, &now) != 0) {
        return false;
    }
    return cfgetospeed(&now) == speed && cfgetispeed(&now) == speed && (now.c_cflag & CSIZE) == CS8;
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

bool tty_open(const char* path, int32_t baud) {
    tty_close();
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // One program on the line at a time.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !set_line(fd, baud)) {
        close(fd);
        return false;
    }
    ioctl(fd, TIOCEXCL);
    ask_low_latency(fd);
    tcflush(fd, TCIOFLUSH);
    const int stop_fd = eventfd(0, EFD_CLOEXEC);
    if (stop_fd < 0) {
        ioctl(fd, TIOCNXCL);
        close(fd);
        return false;
    }
    tty.fd = fd;
    tty.stop_fd = stop_fd;
    tty.decoder = {};
    tty.counts = read_error_counts(fd);
    tty.receiver = std::thread(receive_loop, fd, stop_fd);
    return true;
}

void tty_write(const uint8_t* bytes, size_t count) {
    size_t done = 0;
    while (done < count && tty.fd >= 0) {
        const ssize_t n = write(tty.fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd out = {tty.fd, POLLOUT, 0};
            poll(&out, 1, 100);
        } else {
            return; // the line is gone; the reply will time out
        }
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

const SerialDevice tty_serial_device = {"tty", tty_open, tty_close, tty_write, nullptr};
