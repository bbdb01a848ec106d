/*
 * Creates the pseudo-terminal and its symbolic link, reports the line rate, and resets the slave
 * after the program closes it. pty_open() fills the PtyLink step by step and on failure leaves
 * what it has opened there, so the caller must run pty_close() then too. The other functions work
 * on the open descriptors.
 */
#include "sim/pty_link.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kv9sim {

namespace {

struct SpeedEntry {
    speed_t code;
    int baud;
};

// Speed codes are not portable as numbers, hence the table. A rate missing here is reported as 0.
constexpr SpeedEntry SPEEDS[] = {
    {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},     {B150, 150},
    {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},   {B1800, 1800},
    {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200}, {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
};

// Call it right after the failing call, before anything else can change errno.
std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

} // namespace

bool pty_open(PtyLink& link, const std::string& link_path, std::string& error) {
    link.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (link.master < 0 || grantpt(link.master) != 0 || unlockpt(link.master) != 0) {
        error = errno_text("cannot open a pseudo-terminal");
        return false;
    }
    const char* name = ptsname(link.master);
    if (!name) {
        error = errno_text("ptsname");
        return false;
    }
    // ptsname() returns a static buffer, so the name is copied for later use.
    link.slave_path = name;
    link.slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (link.slave < 0) {
        error = errno_text(link.slave_path);
        return false;
    }
    // Raw until the program sets the line up: no echo, no translation, 9600 baud.
    termios t{};
    if (tcgetattr(link.slave, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        // CLOCAL ignores the modem control lines and CREAD enables reception.
        t.c_cflag |= CLOCAL | CREAD;
        tcsetattr(link.slave, TCSANOW, &t);
    }
    // The watch is optional: on failure it stays -1 and the main loop polls the master alone.
    link.watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (link.watch >= 0 &&
        inotify_add_watch(link.watch, name, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        close(link.watch);
        link.watch = -1;
    }
    struct stat st {};
    // lstat() looks at the link itself, so a dangling link left by an earlier run is found and
    // replaced, while any other kind of file is refused.
    if (lstat(link_path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = link_path + " exists and is not a symbolic link";
            return false;
        }
        unlink(link_path.c_str());
    }
    if (symlink(name, link_path.c_str()) != 0) {
        error = errno_text(link_path);
        return false;
    }
    // Recorded only once the link exists, so pty_close() after a failed open does not remove a
    // file that was in the way.
    link.link_path = link_path;
    return true;
}

void pty_close(PtyLink& link) {
    if (!link.link_path.empty())
        unlink(link.link_path.c_str());
    // Setting the descriptors to -1 makes a second call harmless.
    for (int* fd : {&link.watch, &link.slave, &link.master}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    link.link_path.clear();
}

int pty_line_baud(const PtyLink& link) {
    termios t{};
    // On Linux the master reports the slave's settings, so this sees what the program set.
    if (tcgetattr(link.master, &t) != 0)
        return 0;
    speed_t s = cfgetospeed(&t);
    for (const SpeedEntry& e : SPEEDS)
        if (e.code == s)
            return e.baud;
    return 0;
}

void pty_handle_watch(PtyLink& link) {
    if (link.watch < 0)
        return;
    alignas(inotify_event) char buf[4096];
    bool closed = false;
    for (;;) {
        ssize_t n = read(link.watch, buf, sizeof buf);
        if (n <= 0)
            break;
        for (char* p = buf; p < buf + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            if (e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE))
                closed = true;
            // Events vary in length: a name of len bytes may follow the fixed part.
            p += sizeof(inotify_event) + e->len;
        }
    }
    if (closed) {
        pty_allow_reopen(link);
        // Flushes only the camera-to-program direction; what the program wrote before closing can
        // still be read from the master.
        tcflush(link.slave, TCIFLUSH);
    }
}

void pty_allow_reopen(const PtyLink& link) { ioctl(link.slave, TIOCNXCL); }

} // namespace kv9sim
