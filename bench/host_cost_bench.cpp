// What the program costs the computer it runs on, in each front end, against the camera
// simulator with wire timing at 57600 baud: the processor time and the wake-ups of a
// full-frame download from the menu (the "Lines Left" box counting down), with the download's
// time against the least the line allows; and the processor time at rest, with the Grab
// form open (its cursor blinking) and with an exposure counting down in its box.
//
// The processor time is the process's own (getrusage: every thread of the program, the
// serial receive thread and any thread of the window's libraries included); a wake-up is a
// voluntary context switch. The window runs under SDL's dummy video driver, which draws
// nothing, and under a virtual X server (Xvfb) when one is installed; the terminal runs on
// a pseudo-terminal whose far end a child process reads.
#include "app/features.h"
#include "app/program.h"
#include "app/program_camera.h"
#include "camera/camera_error.h"
#include "camera/download.h"
#include "camera/exposure.h"
#include "camera/serial_port.h"
#include "camera_sim_process.h"
#include "core/app.h"
#include "core/image_lines.h"
#include "core/settings.h"
#include "display/graphics_mode.h"
#include "platform/frontend.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/sdl_frontend.h"
#include "platform/serial.h"
#include "textui/main_menu.h"
#include "textui/text_screen.h"
#include "virtual_display.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr double BITS_PER_BYTE = 11.0; // start, 8 data, parity, stop
constexpr int64_t IDLE_SECONDS = 20;
constexpr int32_t COUNTDOWN_HUNDREDTHS = IDLE_SECONDS * 100;

enum FrontEndKind { HEADLESS, TERMINAL, WINDOW_DUMMY, WINDOW_X };
constexpr const char* KIND_NAMES[] = {"headless", "terminal", "window, dummy driver",
                                      "window, Xvfb"};

struct Usage {
    double cpu_s = 0;
    double wall_s = 0;
    double wakeups = 0;
    double preemptions = 0;
};

Usage usage_now() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return {
        seconds(r.ru_utime) + seconds(r.ru_stime),
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
        static_cast<double>(r.ru_nvcsw), static_cast<double>(r.ru_nivcsw)};
}

Usage operator-(const Usage& a, const Usage& b) {
    return {a.cpu_s - b.cpu_s, a.wall_s - b.wall_s, a.wakeups - b.wakeups,
            a.preemptions - b.preemptions};
}

// The terminal: standard input and output on a pseudo-terminal of 80 x 25 cells, read at
// its far end by a child that throws the bytes away (a terminal that keeps up).
struct PseudoTerminal {
    int master = -1;
    int kept_in = -1;
    int kept_out = -1;
    pid_t reader = -1;

    bool open() {
        int slave = -1;
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
            return false;
        }
        reader = fork();
        if (reader == 0) {
            char bytes[4096];
            while (read(master, bytes, sizeof bytes) > 0) {
            }
            _exit(0);
        }
        kept_in = dup(STDIN_FILENO);
        kept_out = dup(STDOUT_FILENO);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        close(slave);
        return true;
    }

    void close_all() {
        if (kept_in >= 0) {
            dup2(kept_in, STDIN_FILENO);
            dup2(kept_out, STDOUT_FILENO);
            close(kept_in);
            close(kept_out);
            kept_in = kept_out = -1;
        }
        if (reader > 0) {
            kill(reader, SIGTERM);
            waitpid(reader, nullptr, 0);
            reader = -1;
        }
        if (master >= 0) {
            close(master);
            master = -1;
        }
    }
};

// The program in this process up to its main screen, with the port open at 57600 on the
// simulator, in one front end.
struct Session {
    SimProcess sim;
    VirtualDisplay display;
    PseudoTerminal terminal;
    const FrontEnd* front_end = nullptr;
    // The front end as installed: opened here, so its own open is not run again.
    FrontEnd installed;
    std::string error;

    bool start(FrontEndKind kind) {
        if (!sim.start(KV9SIM_BIN, {"--rate", "1", "--seed", "3"})) {
            error = sim.error;
            return false;
        }
        setenv("ASTRIVEL_COM1", sim.link_path.c_str(), 1);
        reset_program_state();
        if (!open_front_end(kind)) {
            return false;
        }
        settings.Actual_baud_rate = RATE_57600;
        settings.Desired_baud_rate = RATE_57600;
        // The link at the simulator's rate from the start, as the program has it after
        // start-up: a port left at the default rate would make the first download find the
        // camera again first (seconds of time-outs).
        camera_link_from_settings();
        select_graphics_mode();
        init_text_ui();
        redraw_main_screen(0);
        frontend_present();
        open_camera_port();
        if (!camera_port_open()) {
            error = "the port did not open";
            return false;
        }
        app.app_state = Menu;
        return true;
    }

    bool open_front_end(FrontEndKind kind) {
        switch (kind) {
        case HEADLESS:
            headless_set_script("");
            front_end = &headless_front_end;
            break;
        case TERMINAL:
            if (!terminal.open()) {
                error = "no pseudo-terminal";
                return false;
            }
            front_end = &terminal_front_end;
            break;
        case WINDOW_DUMMY:
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            front_end = &sdl_front_end;
            break;
        case WINDOW_X:
            if (!on_path("Xvfb") || !display.start()) {
                error = "no Xvfb";
                return false;
            }
            unsetenv("SDL_VIDEODRIVER");
            setenv("DISPLAY", display.name.c_str(), 1);
            front_end = &sdl_front_end;
            break;
        }
        if (!front_end->open()) {
            error = std::string("the front end did not open: ") + front_end->name;
            front_end = nullptr;
            return false;
        }
        installed = *front_end;
        installed.open = nullptr;
        frontend_install(&installed);
        return true;
    }

    ~Session() {
        close_camera_port();
        if (front_end != nullptr && front_end->close != nullptr) {
            front_end->close();
        }
        frontend_install(nullptr);
        terminal.close_all();
        reset_program_state();
        sim.stop();
        display.stop();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("ASTRIVEL_COM1");
    }
};

// The session of the benchmark's front end (its argument); false, with the benchmark
// skipped, when it does not start.
bool start_session(benchmark::State& state, Session& session) {
    const auto kind = static_cast<FrontEndKind>(state.range(0));
    state.SetLabel(KIND_NAMES[kind]);
    if (!session.start(kind)) {
        state.SkipWithError(session.error.c_str());
        return false;
    }
    return true;
}

// Runs step once an iteration, measured; step returns the camera's result, and an error
// ends the run. Returns the usage of all the iterations together. For a step that rests
// (rest_s > 0: how long it takes) only its middle counts, from a second after it begins to
// a second before it ends, so that drawing what it shows as it begins and ends does not:
// a thread of the benchmark's own takes the usage then, asleep meanwhile (its two
// wake-ups count).
template <typename Step>
Usage measure_iterations(benchmark::State& state, Step step, int64_t rest_s = 0) {
    Usage used;
    for (auto _ : state) {
        Usage from = usage_now();
        Usage to;
        std::thread sampler;
        if (rest_s > 2) {
            sampler = std::thread([&from, &to, rest_s] {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                from = usage_now();
                std::this_thread::sleep_for(std::chrono::seconds(rest_s - 2));
                to = usage_now();
            });
        }
        const CameraError result = step();
        if (sampler.joinable()) {
            sampler.join();
        } else {
            to = usage_now();
        }
        const Usage took = to - from;
        if (result != CAMERA_NO_ERROR) {
            state.SkipWithError(camera_error_text(result));
            break;
        }
        state.SetIterationTime(took.wall_s);
        used = Usage{used.cpu_s + took.cpu_s, used.wall_s + took.wall_s,
                     used.wakeups + took.wakeups, used.preemptions + took.preemptions};
    }
    const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["cpu_s"] = used.cpu_s / n;
    state.counters["cpu_share_of_core"] = used.cpu_s / used.wall_s;
    state.counters["wakeups"] = used.wakeups / n;
    state.counters["wakeups_per_s"] = used.wakeups / used.wall_s;
    state.counters["preemptions"] = used.preemptions / n;
    return used;
}

// The Grab command's download as the menu shows it (the "Lines Left" box), its lines into
// the image in memory, without the record and the status line after it.
void store_line(void*, int n, const uint8_t* pixels, int count) {
    store_image_line(n, pixels, count);
}

CameraError menu_download() {
    return download_image({.whole_frame = true,
                           .half_frame_lines = IMAGE_LINES,
                           .window = {},
                           .show_progress = true,
                           .sink = {.context = nullptr, .begin = nullptr, .line = store_line}})
        .error;
}

void BM_DownloadHostCost(benchmark::State& state) {
    Session session;
    if (!start_session(state, session)) {
        return;
    }
    const SerialCounters before = serial_counters();
    const Usage used = measure_iterations(state, menu_download);
    const SerialCounters after = serial_counters();
    const double bytes = static_cast<double>(after.bytes_sent - before.bytes_sent +
                                             after.bytes_received - before.bytes_received);
    const double bound_s = bytes * BITS_PER_BYTE / 57600.0;
    state.counters["wire_bound_s"] = bound_s / static_cast<double>(state.iterations());
    state.counters["ratio_to_bound"] = used.wall_s / bound_s;
}
BENCHMARK(BM_DownloadHostCost)
    ->DenseRange(HEADLESS, WINDOW_X)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The front end under test, with an Esc typed once the time is up: a person who looked at
// the form for a while and then cancelled it.
const FrontEnd* watched = nullptr;
std::chrono::steady_clock::time_point esc_at;
bool esc_typed = false;

void pump_then_esc(uint32_t timeout_ms, bool key_wanted) {
    const auto now = std::chrono::steady_clock::now();
    if (!esc_typed && now >= esc_at) {
        esc_typed = true;
        kbd_push(KEY_ESC, 0x01);
        return;
    }
    const auto left_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(esc_at - now).count() + 1;
    watched->pump(static_cast<uint32_t>(std::min<int64_t>(timeout_ms, left_ms)), key_wanted);
}

void BM_IdleFormHostCost(benchmark::State& state) {
    Session session;
    if (!start_session(state, session)) {
        return;
    }
    FrontEnd typing = session.installed;
    typing.pump = pump_then_esc;
    watched = session.front_end;
    frontend_install(&typing);
    measure_iterations(
        state,
        [] {
            esc_typed = false;
            esc_at = std::chrono::steady_clock::now() + std::chrono::seconds(IDLE_SECONDS);
            grab_command();
            return CAMERA_NO_ERROR;
        },
        IDLE_SECONDS);
    frontend_install(&session.installed);
}
// Headless has no person to wait for: a wait for a key there ends the program.
BENCHMARK(BM_IdleFormHostCost)
    ->DenseRange(TERMINAL, WINDOW_X)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_IdleCountdownHostCost(benchmark::State& state) {
    Session session;
    if (!start_session(state, session)) {
        return;
    }
    settings.Imaging_time = COUNTDOWN_HUNDREDTHS;
    measure_iterations(
        state, [] { return take_exposure(grab_exposure_request()); }, IDLE_SECONDS);
}
BENCHMARK(BM_IdleCountdownHostCost)
    ->DenseRange(HEADLESS, WINDOW_X)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
