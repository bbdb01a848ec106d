// The front end shows the screen to a person and turns their keys into the keyboard
// queue. Three kinds: "sdl" (a window), "terminal" (the controlling terminal) and
// "headless" (keys from a script, screens written to files on request).
#pragma once

#include <chrono>
#include <cstdint>

// While the program works (no key wanted), a front end shows changes at most this often.
inline constexpr uint64_t BUSY_PRESENT_INTERVAL_MS = 40;

struct FrontEnd {
    const char* name = "";
    bool (*open)() = nullptr;
    // Restores whatever the front end changed (terminal modes, the window).
    void (*close)() = nullptr;
    // Shows the current screen when it changed since the last call.
    void (*present)() = nullptr;
    // Gathers input into the keyboard queue, waiting up to timeout_ms when none is there.
    // key_wanted is true when the program waits for a key (a scripted front end then
    // takes its next step, and the screen is shown as it changes); while the program works
    // the front end leaves showing the screen to frontend_present_when_due.
    void (*pump)(uint32_t timeout_ms, bool key_wanted) = nullptr;
    void (*bell)() = nullptr;
    // Called once when the program starts to shut down, before the screen is cleared.
    void (*before_exit)() = nullptr;
};

// Chooses the front end from ASTRIVEL_DISPLAY (sdl, terminal, headless), or by what is
// available, and opens it. Returns false with a message on stderr when it cannot.
bool frontend_start();
// Closes the active front end; safe to call more than once.
void frontend_stop();
const FrontEnd* frontend_active();
// Installs a front end directly (tests install the headless one).
void frontend_install(const FrontEnd* front_end);

void frontend_present();
// While the program works (no key wanted): shows the screen when it changed, at most every
// BUSY_PRESENT_INTERVAL_MS. The program's waits call it (a pump that waits, the wait for a
// camera's reply), never a look at the keyboard, so that showing the screen does not sit
// between a reply and the next request.
void frontend_present_when_due();
// Gathers input; a pump that waits while the program works (timeout_ms > 0, no key wanted)
// first shows the screen when that is due.
void frontend_pump(uint32_t timeout_ms, bool key_wanted);
// When the front end was last given a look (frontend_pump): a long wait elsewhere gives it
// one only when it has had none for a while.
std::chrono::steady_clock::time_point frontend_last_pump();
void frontend_bell();
void frontend_before_exit();

// One line for the person on standard error. While the terminal front end shows the
// screen on the terminal that standard error writes to, the line is kept and written once
// the terminal is put back, so that it neither garbles the screen nor goes unseen.
void frontend_report(const char* line);

// What a fatal signal may do to the screen before the process goes: one restore that is
// async-signal-safe (the terminal's: one write and one tcsetattr), or nothing (nullptr).
// The same restore runs at exit; nothing else of a front end runs from an exit handler.
void frontend_set_signal_restore(void (*restore)());

// Ctrl-Break: front ends and the SIGINT handler request it; the next pump calls the
// program's break handler and ends the process with exit code 0. SIGTERM, SIGHUP and
// SIGQUIT request it too, and the exit code is then 128 plus the signal's number.
void plat_set_break_handler(void (*handler)());
void plat_request_break();
bool plat_break_requested();
// Ends the program now as Ctrl-Break does (a front end that lost its display).
[[noreturn]] void plat_end_as_break();

// The three front ends.
extern const FrontEnd headless_front_end;
extern const FrontEnd terminal_front_end;
