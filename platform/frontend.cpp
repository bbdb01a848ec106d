#include "platform/frontend.h"

#include "platform/sdl_frontend.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace {

const FrontEnd* active = nullptr;
void (*break_handler)() = nullptr;
volatile sig_atomic_t break_flag = 0;
bool in_break = false;

void on_sigint(int) { break_flag = 1; }

// Fatal signals and termination: put the terminal back before the process goes.
void on_fatal(int sig) {
    frontend_stop();
    signal(sig, SIG_DFL);
    raise(sig);
}

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) {
        struct sigaction fatal {};
        fatal.sa_handler = on_fatal;
        sigemptyset(&fatal.sa_mask);
        sigaction(sig, &fatal, nullptr);
    }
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
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        return &terminal_front_end;
    }
    return &headless_front_end;
}

} // namespace

bool frontend_start() {
    const FrontEnd* chosen = choose_front_end();
    if (chosen == nullptr) {
        return false;
    }
    install_signal_handlers();
    if (!chosen->open()) {
        // A window that was only chosen because a display seemed to be there gives way to
        // the terminal (or to headless).
        const char* wanted = std::getenv("ASTRIVEL_DISPLAY");
        if (chosen != &sdl_front_end || (wanted != nullptr && *wanted != '\0')) {
            return false;
        }
        chosen = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) ? &terminal_front_end
                                                               : &headless_front_end;
        if (!chosen->open()) {
            return false;
        }
    }
    active = chosen;
    std::atexit(frontend_stop);
    return true;
}

void frontend_stop() {
    const FrontEnd* closing = active;
    active = nullptr;
    if (closing != nullptr && closing->close != nullptr) {
        closing->close();
    }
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

void frontend_pump(uint32_t timeout_ms, bool key_wanted) {
    if (active != nullptr && active->pump != nullptr) {
        active->pump(timeout_ms, key_wanted);
    } else if (timeout_ms > 0 && !key_wanted) {
        usleep(timeout_ms * 1000);
    }
    if (break_flag != 0 && !in_break) {
        in_break = true;
        if (break_handler != nullptr) {
            break_handler();
        }
        frontend_stop();
        std::exit(0);
    }
}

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
