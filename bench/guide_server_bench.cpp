// The guide cycle through the camera simulator with wire timing, while the guiding server
// has two clients connected (one asks for the star's image after every step, as imaging
// programs do) against the same cycle with none connected, in blocks taken in turn in one
// run. The ratio of the two times a cycle is the server's cost to guiding.
#include "app/program.h"
#include "camera/serial_port.h"
#include "camera_sim_process.h"
#include "core/app.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "core/track_box.h"
#include "display/graphics_mode.h"
#include "guideserver/guide_server.h"
#include "platform/frontend.h"
#include "platform/headless.h"
#include "platform/tcp_socket.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32_t EXPOSURE_HUNDREDTHS = 10;
constexpr int BLOCKS = 4; // of each kind
constexpr int CYCLES_PER_BLOCK = 6;

// A client as an imaging program is one: it reads everything, and one of them asks for
// the star's image after every guide step.
struct BenchClient {
    int fd = -1;
    bool asks_for_image = false;
    std::string input;
    int next_id = 1;

    void read() {
        char buffer[65536];
        long n;
        while ((n = tcp_read(fd, buffer, sizeof buffer)) > 0) {
            input.append(buffer, static_cast<std::size_t>(n));
        }
        std::size_t end;
        while ((end = input.find('\n')) != std::string::npos) {
            if (asks_for_image && input.compare(0, end, "{\"Event\":\"GuideStep\"", 0, 20) == 0) {
                const std::string request =
                    "{\"method\":\"get_star_image\",\"params\":[32],\"id\":" +
                    std::to_string(next_id++) + "}\r\n";
                tcp_write(fd, request.data(), request.size());
            }
            input.erase(0, end + 1);
        }
    }
};

std::vector<BenchClient> clients;

void connect_clients(int count) {
    for (int i = 0; i < count; ++i) {
        std::string error;
        BenchClient c;
        c.fd = tcp_connect("127.0.0.1", guide_server_port(), error);
        c.asks_for_image = i == 0;
        clients.push_back(c);
    }
}

void close_clients() {
    for (BenchClient& c : clients) {
        tcp_close(c.fd);
    }
    clients.clear();
}

// Main-loop passes (each client reading after each) until one more guide cycle has
// ended; false when guiding ended.
bool run_one_cycle() {
    bool finishing = false;
    while (app.app_state == AutoTrack) {
        const int16_t before = focus.focus_cycle_step;
        run_main_loop_pass();
        for (BenchClient& c : clients) {
            c.read();
        }
        if (before == CycleFinish && focus.focus_cycle_step == CycleFrameDone) {
            finishing = true;
        }
        if (finishing && focus.focus_cycle_step != CycleFrameDone) {
            return true;
        }
    }
    return false;
}

// Seconds for the cycles of a block, after one cycle that lets a change of clients settle.
double time_block(int client_count, bool& ok) {
    close_clients();
    connect_clients(client_count);
    ok = run_one_cycle();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; ok && i < CYCLES_PER_BLOCK; ++i) {
        ok = run_one_cycle();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The server's looping, then its guide with a settle, as a client asks for them.
bool start_guiding_through_the_server() {
    connect_clients(1);
    const std::string requests =
        "{\"method\":\"loop\",\"id\":1}\r\n"
        "{\"method\":\"guide\",\"params\":[{\"pixels\":1.5,\"time\":2,\"timeout\":30},false],"
        "\"id\":2}\r\n";
    tcp_write(clients[0].fd, requests.data(), requests.size());
    guide_server_poll(); // from the menu, whose own pass would wait for a key
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.app_state != AutoTrack && app.app_state != Menu &&
           std::chrono::steady_clock::now() < deadline) {
        run_main_loop_pass();
        clients[0].read();
    }
    return app.app_state == AutoTrack;
}

void BM_GuideCycleWithClients(benchmark::State& state) {
    SimProcess sim;
    if (!sim.start(KV9SIM_BIN,
                   {"--rate", "1", "--seed", "7", "--drift-x", "0", "--drift-y", "0"})) {
        state.SkipWithError(sim.error.c_str());
        return;
    }
    // The run's track logs go to a directory of its own.
    char dir[] = "/tmp/guide_server_bench_XXXXXX";
    const std::filesystem::path previous = std::filesystem::current_path();
    if (mkdtemp(dir) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    std::filesystem::current_path(dir);
    setenv("ASTRIVEL_COM1", sim.link_path.c_str(), 1);
    reset_program_state();
    headless_set_script("");
    frontend_install(&headless_front_end);
    camera_link.actual_rate = RATE_57600;
    camera_link.desired_rate = RATE_57600;
    settings.Video_card = 5;
    settings.Imaging_time = EXPOSURE_HUNDREDTHS;
    // No corrections, on a mount that does not drift: relay closures, whose lengths follow
    // the star's errors, would vary the cycle more than the server does.
    settings.X_Dir = settings.Y_Dir = POLARITY_INACTIVE;
    open_camera_port();
    struct Cleanup {
        std::filesystem::path previous;
        std::filesystem::path dir;
        ~Cleanup() {
            close_clients();
            reset_program_state();
            unsetenv("ASTRIVEL_COM1");
            std::filesystem::current_path(previous);
            std::filesystem::remove_all(dir);
        }
    } cleanup{previous, dir};
    select_graphics_mode();
    guide_server_options = {.enabled = true, .address = "127.0.0.1", .port = 0};
    std::string error;
    if (!guide_server_start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (!start_guiding_through_the_server()) {
        state.SkipWithError("guiding did not start");
        return;
    }
    double none_s = 0, two_s = 0;
    for (auto _ : state) {
        bool ok = true;
        for (int b = 0; ok && b < BLOCKS; ++b) {
            none_s += time_block(0, ok);
            if (ok) {
                two_s += time_block(2, ok);
            }
        }
        if (!ok) {
            state.SkipWithError("guiding ended");
            return;
        }
        state.SetIterationTime(none_s + two_s);
    }
    const double cycles = static_cast<double>(state.iterations()) * BLOCKS * CYCLES_PER_BLOCK;
    state.counters["s_per_cycle_no_client"] = none_s / cycles;
    state.counters["s_per_cycle_two_clients"] = two_s / cycles;
    state.counters["ratio_two_clients_to_none"] = two_s / none_s;
}

BENCHMARK(BM_GuideCycleWithClients)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
