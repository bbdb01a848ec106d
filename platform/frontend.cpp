#include "platform/frontend.h"

#include "platform/sdl_frontend.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unistd.h>

namespace {

const FrontEnd* active = nullptr;
void (*break_handler)() = nullptr;
volatile sig_atomic_t break_flag = 0;
// The signal that asked for the end (SIGTERM, SIGHUP, SIGQUIT), 0 for none.
volatile sig_atomic_t ending_signal = 0;
bool in_break = false;
std::atomic<void (*)()> signal_restore{nullptr};
// Report lines kept while the terminal front end has the screen.
std::string kept_reports;
std::chrono::steady_clock::time_point last_pump = std::chrono::steady_clock::now();
std::chrono::steady_clock::time_point last_busy_present = {};
constexpr auto BUSY_PRESENT = std::chrono::milliseconds(BUSY_PRESENT_INTERVAL_MS);

void on_sigint(int) { break_flag = 1; }

// Fatal signals: put the terminal back before the process goes. Only the async-signal-safe
// restore runs here; a window is closed by the system with the process.
void on_fatal(int sig) {
    void (*restore)() = signal_restore.load();
    if (restore != nullptr) {
        restore();
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// Termination, hang-up (the terminal was closed) and quit end the program as Ctrl-Break
// does, at its next wait, so that the shutdown opens a relay that is closed. A second
// termination or quit ends it at once. A second hang-up does not: a closed terminal hangs
// up more than once (the shell passes its own on, and the system sends another as the shell
// ends), and the end it asks for is already on its way.
void on_ending_signal(int sig) {
    if (ending_signal != 0) {
        if (sig != SIGHUP) {
            on_fatal(sig);
        }
        return;
    }
    ending_signal = sig;
    break_flag = 1;
}

// An exit from anywhere (a library's own) puts the terminal back too, but does not tear a
// window down: its connection may be the reason for the exit.
void restore_at_exit() {
    void (*restore)() = signal_restore.exchange(nullptr);
    if (restore != nullptr) {
        restore();
    }
}

void write_kept_reports() {
    if (!kept_reports.empty()) {
        std::fputs(kept_reports.c_str(), stderr);
        std::fflush(stderr);
        kept_reports.clear();
    }
}

// The terminal front end draws on standard output; a line on standard error would land in
// its screen when both are the same terminal.
bool reports_would_garble_screen() {
    return active == &terminal_front_end && isatty(STDERR_FILENO) != 0;
}

// Installs the handler. A hang-up, interrupt or quit that was ignored when the program
// started (nohup, a background job of a shell script) stays ignored: the user chose that.
void handle_signal(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    struct sigaction found {};
    sigaction(sig, nullptr, &found);
    if (found.sa_handler != SIG_IGN || sig == SIGTERM) {
        sigaction(sig, &action, nullptr);
    }
}

void install_signal_handlers() {
    handle_signal(SIGINT, on_sigint);
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
        handle_signal(sig, on_ending_signal);
    }
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) {
        struct sigaction fatal {};
        fatal.sa_handler = on_fatal;
        sigemptyset(&fatal.sa_mask);
        sigaction(sig, &fatal, nullptr);
    }
}

const FrontEnd* terminal_or_headless() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) ? &terminal_front_end
                                                         : &headless_front_end;
}

const FrontEnd* choose_front_end() {
    const char* wanted = std::getenv("ASTRIVEL_DISPLAY");
    if (wanted != nullptr && *wanted != '\0') {
        if (std::strcmp(wanted, "terminal") == 0) {
            return &terminal_front_end;
        }
        if (std::strcmp(wanted, "headless") == 0) {
            return &headless_front_end;
        }
        if (std::strcmp(wanted, "sdl") == 0) {
            return &sdl_front_end;
        }
        std::fprintf(stderr, "ASTRIVEL_DISPLAY=%s is not one of sdl, terminal, headless\n", wanted);
        return nullptr;
    }
    if (sdl_display_available()) {
        return &sdl_front_end;
    }
    return terminal_or_headless();
}

} // namespace

bool frontend_start() {
    const FrontEnd* chosen = choose_front_end();
    if (chosen == nullptr) {
        return false;
    }
    install_signal_handlers();
    if (chosen->open()) {
        active = chosen;
    } else if (chosen != &sdl_front_end) {
        return false;
    } else if (const char* wanted = std::getenv("ASTRIVEL_DISPLAY");
               wanted != nullptr && *wanted != '\0') {
        std::fprintf(stderr, "sdl: no window: %s\n", sdl_open_failure());
        return false;
    } else {
        // A window that was only chosen because a display is named gives way to the
        // terminal (or to headless), and one line says why.
        chosen = terminal_or_headless();
        if (!chosen->open()) {
            return false;
        }
        active = chosen;
        const std::string line =
            std::string("sdl: no window: ") + sdl_open_failure() +
            (chosen == &terminal_front_end ? "; running in the terminal" : "; running headless");
        frontend_report(line.c_str());
    }
    std::atexit(restore_at_exit);
    return true;
}

void frontend_stop() {
    const FrontEnd* closing = active;
    active = nullptr;
    if (closing != nullptr && closing->close != nullptr) {
        closing->close();
    }
    write_kept_reports();
}

const FrontEnd* frontend_active() { return active; }

void frontend_install(const FrontEnd* front_end) {
    active = front_end;
    if (active != nullptr && active->open != nullptr) {
        active->open();
    }
}

void frontend_present() {
    if (active != nullptr && active->present != nullptr) {
        active->present();
    }
}

void frontend_present_when_due() {
    const auto now = std::chrono::steady_clock::now();
    if (active != nullptr && now - last_busy_present >= BUSY_PRESENT) {
        last_busy_present = now;
        frontend_present();
    }
}

void frontend_pump(uint32_t timeout_ms, bool key_wanted) {
    last_pump = std::chrono::steady_clock::now();
    if (timeout_ms > 0 && !key_wanted) {
        frontend_present_when_due();
    }
    if (active != nullptr && active->pump != nullptr) {
        active->pump(timeout_ms, key_wanted);
    } else if (timeout_ms > 0 && !key_wanted) {
        usleep(timeout_ms * 1000);
    }
    if (break_flag != 0 && !in_break) {
        plat_end_as_break();
    }
}

std::chrono::steady_clock::time_point frontend_last_pump() { return last_pump; }

void frontend_report(const char* line) {
    if (reports_would_garble_screen()) {
        kept_reports += line;
        kept_reports += '\n';
        return;
    }
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

void frontend_set_signal_restore(void (*restore)()) { signal_restore = restore; }

void frontend_bell() {
    if (active != nullptr && active->bell != nullptr) {
        active->bell();
    }
}

void frontend_before_exit() {
    if (active != nullptr && active->before_exit != nullptr) {
        active->before_exit();
    }
}

void plat_set_break_handler(void (*handler)()) { break_handler = handler; }
void plat_request_break() { break_flag = 1; }
bool plat_break_requested() { return break_flag != 0; }

void plat_end_as_break() {
    // A second call from inside the break handler (its display lost as it shut down) skips
    // the rest of the handler.
    if (!in_break) {
        in_break = true;
        if (break_handler != nullptr) {
            break_handler();
        }
    }
    frontend_stop();
    // Ended by a signal: the status a shell expects of it (128 + the signal's number).
    std::exit(ending_signal != 0 ? 128 + ending_signal : 0);
}
