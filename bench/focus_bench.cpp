// Focus mode's frame rate through the camera simulator with wire timing, in each frame size,
// against the least time a cycle can take: the exposure, the camera's readout (of a
// half-height frame in Half), its peak search and low-resolution step as the simulator
// models them, and at 11 bit times every byte exchanged except the status queries that found
// the camera busy (those overlap the camera's time: asking more often must not make the
// bound longer). The busy queries are read from the simulator's request log: of a run of
// the same query sent again and again, all but the last found the camera busy.
#include "app/imaging_views.h"
#include "app/program.h"
#include "camera/camera_error.h"
#include "camera/serial_port.h"
#include "camera_sim_process.h"
#include "core/app.h"
#include "core/camera_options.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "display/graphics_mode.h"
#include "display/screen_geometry.h"
#include "focus/focus_cycle.h"
#include "platform/frontend.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "platform/textscreen.h"
#include "sim/camera.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double BITS_PER_BYTE = 11.0;
constexpr int32_t EXPOSURE_HUNDREDTHS = 1;
constexpr int FRAMES_MEASURED = 4;

// A front end for a run without a person: a key asked for (an alert) is answered with Esc
// and remembered, so that an error ends the measurement instead of waiting for ever.
bool key_was_wanted = false;

void answer_with_escape(uint32_t timeout_ms, bool wanted) {
    if (wanted) {
        if (!key_was_wanted) {
            std::fputs(con_dump_text().c_str(), stderr);
        }
        key_was_wanted = true;
        kbd_push(KEY_ESC, 1);
    } else if (timeout_ms > 0) {
        usleep(timeout_ms * 1000);
    }
}

const FrontEnd unattended = {.name = "unattended", .pump = answer_with_escape};

// The camera's own time in one focus cycle of the frame mode.
double camera_seconds(int16_t frame_mode) {
    const kv9sim::CameraTimings t;
    int64_t us = EXPOSURE_HUNDREDTHS * 10000 +
                 (frame_mode == FRAME_HALF ? t.readout_half_us : t.readout_full_us) +
                 t.peak_search_us;
    if (frame_mode == FRAME_LOW_RES) {
        us += t.low_res_us;
    }
    return static_cast<double>(us) / 1e6;
}

// The request log's lines.
std::vector<std::string> log_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The bytes of the exchanges, from line first of the request log on, whose query found the
// camera busy: a query (02, count, 01, register, 00, checksum: 6 bytes, its reply count + 3)
// that the next line repeats.
double busy_query_bytes(const std::vector<std::string>& lines, size_t first) {
    constexpr const char* REPEATED = " (repeated)";
    double bytes = 0;
    for (size_t i = first; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("02 ", 0) == 0 && line.find(REPEATED) == std::string::npos &&
            line == lines[i + 1]) {
            const int count = std::stoi(line.substr(3, 2), nullptr, 16);
            bytes += 6 + count + 3;
        }
    }
    return bytes;
}

// Where a cycle's time and bytes go, by the step the pass began in.
struct StepTally {
    double seconds[CycleFrameDone + 1] = {};
    double bytes[CycleFrameDone + 1] = {};
};

double bytes_on_line() {
    const SerialCounters c = serial_counters();
    return static_cast<double>(c.bytes_sent + c.bytes_received);
}

// Runs the Focus view until the cycle has shown one more frame; false when focus mode ended.
bool run_one_frame(StepTally& tally) {
    bool shown = false;
    while (app.app_state == Focus) {
        const int16_t before = focus.focus_cycle_step;
        const double bytes_before = bytes_on_line();
        const auto start = std::chrono::steady_clock::now();
        focus_view_pass();
        if (before >= 0 && before <= CycleFrameDone) {
            tally.seconds[before] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            tally.bytes[before] += bytes_on_line() - bytes_before;
        }
        if (before == CycleFinish && focus.focus_cycle_step == CycleFrameDone) {
            shown = true;
        }
        if (shown && focus.focus_cycle_step != CycleFrameDone) {
            return true;
        }
    }
    return false;
}

void BM_FocusFrames(benchmark::State& state) {
    const auto frame_mode = static_cast<int16_t>(state.range(0));
    SimProcess sim;
    const std::string request_log = "requests.txt"; // in the simulator's directory
    if (!sim.start(KV9SIM_BIN,
                   {"--rate", "1", "--seed", "3", "--request-log", "DIR/" + request_log})) {
        state.SkipWithError(sim.error.c_str());
        return;
    }
    setenv("ASTRIVEL_COM1", sim.link_path.c_str(), 1);
    reset_program_state();
    frontend_install(&unattended);
    key_was_wanted = false;
    camera_link.actual_rate = RATE_57600;
    camera_link.desired_rate = RATE_57600;
    settings.Video_card = 5;
    settings.Imaging_time = EXPOSURE_HUNDREDTHS;
    settings.Focus_frame_mode = frame_mode;
    // Quarter and Track run on a window placed where it was last time.
    const bool windowed = frame_mode == FRAME_QUARTER || frame_mode == FRAME_TRACK;
    settings.Focus_delay = UPDATE_AUTOMATIC;
    open_camera_port();
    // Whatever ends the run, the port is closed and the program is back at the menu.
    struct Cleanup {
        ~Cleanup() {
            reset_program_state();
            unsetenv("ASTRIVEL_COM1");
        }
    } cleanup;
    select_graphics_mode();
    focus.focus_state = FocusRunning;
    StepTally first;
    if (windowed) {
        focus.focus_state = frame_mode == FRAME_QUARTER ? FocusQuarterLocated : FocusTrackLocated;
    }
    if (focus_begin() == 0 || !run_one_frame(first)) {
        state.SkipWithError(key_was_wanted ? "an alert came up" : "focus mode did not start");
        return;
    }
    const double baud = baud_for_rate_code(RATE_57600);
    double elapsed_s = 0;
    double bound_s = 0;
    double bytes = 0;
    double busy_bytes = 0;
    StepTally tally;
    for (auto _ : state) {
        const size_t log_before = log_lines(sim.dir + "/" + request_log).size();
        const double bytes_before = bytes_on_line();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < FRAMES_MEASURED; ++i) {
            if (!run_one_frame(tally)) {
                state.SkipWithError(key_was_wanted ? "an alert came up" : "focus mode ended");
                break;
            }
        }
        const auto end = std::chrono::steady_clock::now();
        const double n = bytes_on_line() - bytes_before;
        const double took = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(took);
        elapsed_s += took;
        const double busy = busy_query_bytes(log_lines(sim.dir + "/" + request_log), log_before);
        bound_s += FRAMES_MEASURED * camera_seconds(frame_mode) + (n - busy) * BITS_PER_BYTE / baud;
        bytes += n;
        busy_bytes += busy;
    }
    const double frames = static_cast<double>(state.iterations()) * FRAMES_MEASURED;
    state.counters["frames_per_s"] = frames / elapsed_s;
    state.counters["bound_frames_per_s"] = frames / bound_s;
    state.counters["bytes_per_frame"] = bytes / frames;
    state.counters["busy_query_bytes_per_frame"] = busy_bytes / frames;
    state.counters["ratio_to_bound"] = elapsed_s / bound_s;
    // Seconds per frame in the exposure wait (exposure, readout and the tick margin), the
    // camera's processing and peak search, and the line download.
    state.counters["s_exposing"] = tally.seconds[CycleAwaitExposure] / frames +
                                   tally.seconds[CycleStartExposure] / frames +
                                   tally.seconds[CycleAnnounce] / frames;
    state.counters["s_processing"] = tally.seconds[CycleProcess] / frames;
    state.counters["s_lines"] = (tally.seconds[CycleBeginDownload] +
                                 tally.seconds[CycleDownloadLine] + tally.seconds[CycleFinish]) /
                                frames;
}

BENCHMARK(BM_FocusFrames)
    ->Arg(FRAME_FULL)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FocusFrames)
    ->Arg(FRAME_HALF)
    ->Arg(FRAME_QUARTER)
    ->Arg(FRAME_LOW_RES)
    ->Arg(FRAME_SPOT)
    ->Arg(FRAME_TRACK)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
