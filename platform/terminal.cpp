// The terminal front end: draws the 80 x 25 text screen on the controlling terminal with
// ANSI sequences and reads keys from it in raw mode. It writes its own sequences rather
// than going through a curses library so that every cell comes out exactly (code page 437
// through UTF-8, all 16 background colours) and so that the terminal can be put back with
// a single async-signal-safe write when the program is ended by a signal.
#include "platform/frontend.h"
#include "platform/graphics.h"
#include "platform/graphics_picture.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/terminal_output.h"
#include "platform/textscreen.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// Leaves the alternate screen, resets colours and shows the cursor.
constexpr char RESTORE_SEQUENCE[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

struct Terminal {
    bool open = false;
    int in_fd = -1;
    int out_fd = -1;
    termios saved = {};
    KeyDecoder decoder = {};
    TerminalPicture shown = {};
    uint32_t shown_generation = 0;
    bool drawn_once = false;
    // The graphics screen is shown reduced; its generation when last drawn.
    bool graphics_drawn = false;
    uint32_t shown_graphics_generation = 0;
};

constexpr const char* GRAPHICS_NOTE =
    "Graphics reduced to the terminal: the full picture needs the window (ASTRIVEL_DISPLAY=sdl)";

Terminal term = {};

uint64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void write_all(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(term.out_fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd p{term.out_fd, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            return;
        }
        done += static_cast<size_t>(n);
    }
}

bool terminal_open() {
    term.in_fd = STDIN_FILENO;
    term.out_fd = STDOUT_FILENO;
    if (!isatty(term.in_fd) || tcgetattr(term.in_fd, &term.saved) != 0) {
        std::fprintf(stderr, "terminal: standard input is not a terminal\n");
        return false;
    }
    termios raw = term.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    // ISIG off: Ctrl-C arrives as a byte and becomes the program's Ctrl-Break.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(term.in_fd, TCSAFLUSH, &raw);
    term.open = true;
    term.drawn_once = false;
    write_all("\x1b[?1049h\x1b[2J\x1b[?25l");
    return true;
}

void terminal_close() {
    if (!term.open) {
        return;
    }
    term.open = false;
    // Only async-signal-safe calls: this also runs from the fatal-signal handler.
    ssize_t ignored = write(term.out_fd, RESTORE_SEQUENCE, sizeof RESTORE_SEQUENCE - 1);
    (void)ignored;
    tcsetattr(term.in_fd, TCSAFLUSH, &term.saved);
}

void present_graphics() {
    if (term.graphics_drawn && term.shown_graphics_generation == graphics.generation) {
        return;
    }
    winsize size{};
    int terminal_columns = TEXT_COLUMNS;
    int terminal_rows = TEXT_ROWS;
    if (ioctl(term.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        terminal_columns = size.ws_col;
        terminal_rows = size.ws_row;
    }
    int columns = 0;
    int rows = 0;
    terminal_graphics_size(terminal_columns, terminal_rows, columns, rows);
    ScreenPicture picture;
    picture_of_graphics(picture);
    write_all(terminal_graphics_frame(picture, columns, rows, terminal_columns, GRAPHICS_NOTE));
    term.graphics_drawn = true;
    term.shown_graphics_generation = graphics.generation;
    // Back in text mode the whole text screen is drawn again.
    term.drawn_once = false;
}

void terminal_present() {
    if (!term.open) {
        return;
    }
    if (graphics.showing) {
        present_graphics();
        return;
    }
    if (term.graphics_drawn) {
        term.graphics_drawn = false;
        write_all("\x1b[0m\x1b[2J");
    }
    if (term.drawn_once && term.shown_generation == text_screen.generation) {
        return;
    }
    TerminalPicture next = picture_from_text_screen(text_screen);
    write_all(terminal_update(term.drawn_once ? &term.shown : nullptr, next));
    term.shown = next;
    term.shown_generation = text_screen.generation;
    term.drawn_once = true;
}

void deliver(const std::vector<KeyEvent>& events) {
    for (const KeyEvent& event : events) {
        if (event.is_break) {
            plat_request_break();
        } else {
            kbd_push(event.ascii, event.scan);
        }
    }
}

void terminal_pump(uint32_t timeout_ms, bool key_wanted) {
    (void)key_wanted;
    if (!term.open) {
        return;
    }
    std::vector<KeyEvent> events;
    const uint64_t start = now_ms();
    for (;;) {
        uint64_t wait_ms = timeout_ms - std::min<uint64_t>(timeout_ms, now_ms() - start);
        if (key_decoder_waiting(term.decoder)) {
            wait_ms = std::min<uint64_t>(wait_ms, LONE_ESC_MS);
        }
        pollfd p{term.in_fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(wait_ms));
        if (ready > 0) {
            uint8_t bytes[256];
            const ssize_t got = read(term.in_fd, bytes, sizeof bytes);
            for (ssize_t i = 0; i < got; ++i) {
                key_decoder_feed(term.decoder, bytes[i], now_ms(), events);
            }
        }
        key_decoder_tick(term.decoder, now_ms(), events);
        if (!events.empty() || plat_break_requested()) {
            deliver(events);
            return;
        }
        if (now_ms() - start >= timeout_ms) {
            return;
        }
    }
}

void terminal_bell() {
    if (term.open) {
        write_all("\a");
    }
}

} // namespace

const FrontEnd terminal_front_end = {
    "terminal",    terminal_open, terminal_close, terminal_present,
    terminal_pump, terminal_bell, nullptr,
};
