// A full-frame download through the camera simulator with wire timing, against the least
// time the line allows: every byte of every request and reply at 11 bit times. The second
// argument puts the simulator's USB serial adapter on the line with its latency timer in
// milliseconds (0: none): FTDI's default 16, and the 1 that the README's udev rule sets.
#include "app/program.h"
#include "app/program_camera.h"
#include "camera/camera_error.h"
#include "camera/serial_port.h"
#include "camera_sim_process.h"
#include "core/app.h"
#include "core/camera_options.h"
#include "core/data_buffer.h"
#include "core/settings.h"
#include "platform/frontend.h"
#include "platform/serial.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

constexpr double BITS_PER_BYTE = 11.0; // start, 8 data, parity, stop

void BM_FullFrameDownload(benchmark::State& state) {
    const int16_t code = static_cast<int16_t>(state.range(0));
    const int64_t adapter_latency_ms = state.range(1);
    SimProcess sim;
    if (!sim.start(KV9SIM_BIN, {"--rate", std::to_string(code), "--seed", "3", "--adapter-latency",
                                std::to_string(adapter_latency_ms)})) {
        state.SkipWithError(sim.error.c_str());
        return;
    }
    setenv("ASTRIVEL_COM1", sim.link_path.c_str(), 1);
    frontend_install(nullptr);
    init_globals();
    settings = SETTINGS_DEFAULTS;
    reset_camera_options();
    camera_link.actual_rate = code;
    camera_link.desired_rate = code;
    open_camera_port();
    const double baud = baud_for_rate_code(code);

    double elapsed_s = 0;
    double bound_s = 0;
    double bytes = 0;
    for (auto _ : state) {
        const SerialCounters before = serial_counters();
        const auto start = std::chrono::steady_clock::now();
        // The Grab command's download: into the image, and the image's record.
        const CameraError result = grab_image();
        const auto end = std::chrono::steady_clock::now();
        if (result != CAMERA_NO_ERROR) {
            state.SkipWithError(camera_error_text(result));
            break;
        }
        const SerialCounters after = serial_counters();
        const double n = static_cast<double>(after.bytes_sent - before.bytes_sent +
                                             after.bytes_received - before.bytes_received);
        const double took = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(took);
        elapsed_s += took;
        bound_s += n * BITS_PER_BYTE / baud;
        bytes += n;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["baud"] = baud;
    state.counters["adapter_latency_ms"] = static_cast<double>(adapter_latency_ms);
    state.counters["bytes_on_line"] = bytes / iterations;
    state.counters["wire_bound_s"] = bound_s / iterations;
    state.counters["ratio_to_bound"] = elapsed_s / bound_s;
    close_camera_port();
    unsetenv("ASTRIVEL_COM1");
}

BENCHMARK(BM_FullFrameDownload)
    ->Args({RATE_57600, 0})
    ->Args({RATE_57600, 16})
    ->Args({RATE_57600, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrameDownload)
    ->Args({RATE_9600, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
