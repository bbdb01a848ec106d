// The terminal front end: draws the 80 x 25 text screen on the controlling terminal with
// ANSI sequences and reads keys from it in raw mode. It writes its own sequences rather
// than going through a curses library so that every cell comes out exactly (code page 437
// through UTF-8, all 16 background colours) and so that the terminal can be put back with
// a single async-signal-safe write when the program is ended by a signal.
//
// Stop and continue (job control): a stop signal hands the terminal back to the shell as
// it was, and the program stops; on continue, in the foreground, it takes raw mode and the
// alternate screen again and redraws everything. While it does not hold the terminal it
// neither draws nor reads.
#include "platform/frontend.h"
#include "platform/frontend_script.h"
#include "platform/graphics.h"
#include "platform/graphics_png.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/terminal_graphics.h"
#include "platform/terminal_output.h"
#include "platform/textscreen.h"

#include <cerrno>
#include <csignal>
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
// Enters the alternate screen, clears it and hides the cursor.
constexpr char ENTER_SEQUENCE[] = "\x1b[?1049h\x1b[2J\x1b[?25l";

struct Terminal {
    bool open = false;
    int in_fd = -1;
    int out_fd = -1;
    termios saved = {};
    termios raw = {};
    // Written by the signal handlers to wake the pump: a redraw is wanted.
    int wake_read_fd = -1;
    int wake_write_fd = -1;
    KeyDecoder decoder = {};
    TerminalPicture shown = {};
    uint32_t shown_generation = 0;
    bool drawn_once = false;
    // The graphics screen is shown reduced, with its text; its generation when last drawn,
    // and what the terminal shows of it.
    bool graphics_drawn = false;
    uint32_t shown_graphics_generation = 0;
    GraphicsView shown_view;
    GraphicsView next_view;
    GraphicsScreenShown screen;
    // The size for which the "too small" notice was last drawn (0 x 0: not shown).
    int notice_columns = 0;
    int notice_rows = 0;
    // A key script (ASTRIVEL_KEYS) in place of the keyboard; its pictures are of what the
    // terminal shows.
    FrontEndScript script;
};

constexpr const char* GRAPHICS_NOTE =
    "Graphics reduced to the terminal, its text written over it: the full picture needs the "
    "window (ASTRIVEL_DISPLAY=sdl)";

Terminal term = {};
// Set while the terminal is handed back to the shell (stopped, or continued in the
// background); a redraw of everything is wanted once it is taken again.
volatile sig_atomic_t handed_back = 0;
volatile sig_atomic_t redraw_wanted = 0;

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

// The terminal as the program found it: one write and one tcsetattr, async-signal-safe
// (the fatal-signal and stop handlers run it).
void restore_terminal() {
    ssize_t ignored = write(term.out_fd, RESTORE_SEQUENCE, sizeof RESTORE_SEQUENCE - 1);
    (void)ignored;
    tcsetattr(term.in_fd, TCSANOW, &term.saved);
}

// Takes the terminal again when the program is in the foreground, and has the pump redraw
// everything. Async-signal-safe.
void take_terminal_back() {
    if (tcgetpgrp(term.in_fd) != getpgrp()) {
        return; // continued in the background: the shell keeps the terminal
    }
    tcsetattr(term.in_fd, TCSANOW, &term.raw);
    ssize_t ignored = write(term.out_fd, ENTER_SEQUENCE, sizeof ENTER_SEQUENCE - 1);
    handed_back = 0;
    redraw_wanted = 1;
    const char wake = 1;
    ignored = write(term.wake_write_fd, &wake, 1);
    (void)ignored;
}

void install_handler(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

// SIGTSTP: the terminal goes back to the shell, then the process stops as it would have.
// When it is continued (or the stop is discarded, in an orphaned process group) the
// terminal is taken again unless the continue handler has done it already.
void on_stop(int) {
    const int kept_errno = errno;
    if (handed_back == 0) {
        restore_terminal();
        handed_back = 1;
    }
    install_handler(SIGTSTP, SIG_DFL);
    sigset_t stop_only;
    sigemptyset(&stop_only);
    sigaddset(&stop_only, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop_only, nullptr);
    raise(SIGTSTP);
    install_handler(SIGTSTP, on_stop);
    if (handed_back != 0) {
        take_terminal_back();
    }
    errno = kept_errno;
}

void on_continue(int) {
    const int kept_errno = errno;
    take_terminal_back();
    errno = kept_errno;
}

// SIGWINCH: the terminal's size changed; the pump redraws everything for the new size.
void on_resize(int) {
    const int kept_errno = errno;
    redraw_wanted = 1;
    const char wake = 1;
    ssize_t ignored = write(term.wake_write_fd, &wake, 1);
    (void)ignored;
    errno = kept_errno;
}

// A key script's picture: the graphics screen as the terminal shows it, or the text screen.
void terminal_png_dump(const std::string& path) {
    if (graphics.showing && term.graphics_drawn) {
        ScreenPicture picture;
        picture_of_graphics_view(term.shown_view, picture);
        write_picture_png(path, picture);
    } else if (term.script.saved_png_dump != nullptr) {
        term.script.saved_png_dump(path);
    }
}

bool terminal_open() {
    term.in_fd = STDIN_FILENO;
    term.out_fd = STDOUT_FILENO;
    if (!isatty(term.in_fd) || tcgetattr(term.in_fd, &term.saved) != 0) {
        std::fprintf(stderr, "terminal: standard input is not a terminal\n");
        return false;
    }
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "terminal: %s\n", std::strerror(errno));
        return false;
    }
    term.wake_read_fd = wake[0];
    term.wake_write_fd = wake[1];
    termios raw = term.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    // ISIG off: Ctrl-C arrives as a byte and becomes the program's Ctrl-Break.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    term.raw = raw;
    tcsetattr(term.in_fd, TCSAFLUSH, &raw);
    term.open = true;
    term.drawn_once = false;
    handed_back = 0;
    redraw_wanted = 0;
    write_all(ENTER_SEQUENCE);
    frontend_set_signal_restore(restore_terminal);
    install_handler(SIGTSTP, on_stop);
    install_handler(SIGCONT, on_continue);
    install_handler(SIGWINCH, on_resize);
    frontend_script_open(term.script, terminal_png_dump);
    return true;
}

void terminal_close() {
    if (!term.open) {
        return;
    }
    install_handler(SIGTSTP, SIG_DFL);
    install_handler(SIGCONT, SIG_DFL);
    install_handler(SIGWINCH, SIG_DFL);
    frontend_set_signal_restore(nullptr);
    frontend_script_close(term.script);
    term.open = false;
    if (handed_back == 0) {
        write_all(RESTORE_SEQUENCE);
        tcsetattr(term.in_fd, TCSAFLUSH, &term.saved);
    }
    close(term.wake_read_fd);
    close(term.wake_write_fd);
    term.wake_read_fd = -1;
    term.wake_write_fd = -1;
}

// The terminal's size in cells; 80 x 25 when it cannot be told.
void terminal_size(int& columns, int& rows) {
    winsize size{};
    columns = TEXT_COLUMNS;
    rows = TEXT_ROWS;
    if (ioctl(term.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    }
}

// In a terminal too small for the text screen, shows what it needs instead of a garbled
// screen; true when the terminal is too small. Once it is large enough again the whole
// text screen is drawn anew.
bool present_too_small_notice() {
    int columns = 0;
    int rows = 0;
    terminal_size(columns, rows);
    if (columns >= TEXT_COLUMNS && rows >= TEXT_ROWS) {
        if (term.notice_columns != 0) {
            term.notice_columns = 0;
            term.notice_rows = 0;
            term.drawn_once = false;
        }
        return false;
    }
    if (term.notice_columns != columns || term.notice_rows != rows) {
        write_all(terminal_too_small_frame(columns, rows));
        term.notice_columns = columns;
        term.notice_rows = rows;
    }
    return true;
}

// Draws the graphics screen when it changed, only the cells that changed while the
// terminal keeps its size.
void present_graphics() {
    if (term.graphics_drawn && term.shown_graphics_generation == graphics.generation) {
        return;
    }
    int terminal_columns = 0;
    int terminal_rows = 0;
    terminal_size(terminal_columns, terminal_rows);
    graphics_screen_shown(term.screen);
    compose_graphics_view(term.screen, terminal_columns, terminal_rows, GRAPHICS_NOTE,
                          term.next_view);
    write_all(
        graphics_view_update(term.graphics_drawn ? &term.shown_view : nullptr, term.next_view));
    std::swap(term.shown_view, term.next_view);
    term.graphics_drawn = true;
    term.shown_graphics_generation = graphics.generation;
    // Back in text mode the whole text screen is drawn again.
    term.drawn_once = false;
}

void terminal_present() {
    if (!term.open || handed_back != 0) {
        return;
    }
    if (redraw_wanted != 0) {
        redraw_wanted = 0;
        term.drawn_once = false;
        term.graphics_drawn = false;
        term.notice_columns = 0;
        term.notice_rows = 0;
    }
    if (graphics.showing) {
        present_graphics();
        return;
    }
    if (term.graphics_drawn) {
        term.graphics_drawn = false;
        write_all("\x1b[0m\x1b[2J");
    }
    if (present_too_small_notice()) {
        return;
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

// Empties the wake pipe; true when something was in it.
bool drain_wakes() {
    char bytes[64];
    bool woken = false;
    while (read(term.wake_read_fd, bytes, sizeof bytes) > 0) {
        woken = true;
    }
    return woken;
}

// Waits for keys up to timeout_ms. While the program works (no key wanted) the screen is
// shown by its waits (frontend_present_when_due), as in the window.
void terminal_pump(uint32_t timeout_ms, bool key_wanted) {
    if (!term.open) {
        return;
    }
    if (term.script.active && key_wanted && kbd_queued() == 0) {
        frontend_script_run(term.script, "terminal", terminal_present);
        return;
    }
    std::vector<KeyEvent> events;
    const uint64_t start = now_ms();
    for (;;) {
        uint64_t wait_ms = timeout_ms - std::min<uint64_t>(timeout_ms, now_ms() - start);
        if (key_decoder_waiting(term.decoder)) {
            wait_ms = std::min<uint64_t>(wait_ms, LONE_ESC_MS);
        }
        // Not in the foreground, the terminal is not read (that would stop the process).
        const bool reading = handed_back == 0;
        pollfd p[2] = {{term.wake_read_fd, POLLIN, 0}, {term.in_fd, POLLIN, 0}};
        const int ready = poll(p, reading ? 2 : 1, static_cast<int>(wait_ms));
        if (ready > 0 && (p[0].revents & POLLIN) != 0 && drain_wakes()) {
            terminal_present();
        }
        if (ready > 0 && reading && (p[1].revents & POLLIN) != 0) {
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
