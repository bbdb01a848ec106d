// What the INDI driver costs the computer it runs on: the processor time and the wake-ups
// of the driver's process (every thread: INDI's, the camera thread, the serial receive
// thread) for a full frame taken through indiserver from a client, against the camera
// simulator with wire timing at 57600 baud. The exposure is the shortest (0.01 s), so that
// the frame's time is its download, and the share of a core is the processor time over
// the time from the request to the frame's arrival at the client. The processor time is the
// process's own (/proc/PID/stat); a wake-up is a voluntary context switch
// (/proc/PID/task/*/status).
//
// indiserver listens on a TCP port: run this where that is allowed (a network namespace of
// its own: unshare -n, then ip link set lo up).
#include "indi_session.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr double EXPOSURE_S = 0.01;

// The process's processor time so far (s), from its stat line: user and system time of
// every thread, those that ended too.
double process_cpu_s(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14 || n == 15) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The voluntary context switches of the process's threads that are alive.
double process_wakeups(int pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return 0;
    }
    double switches = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                switches += std::stod(line.substr(line.find(':') + 1));
            }
        }
    }
    closedir(dir);
    return switches;
}

void BM_IndiDownloadHostCost(benchmark::State& state) {
    IndiSession session;
    if (!session.start({"--seed", "3"}, "LINK_57600")) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    const int driver = session.driver_pid();
    if (driver <= 0) {
        state.SkipWithError("no driver process");
        return;
    }
    // A first frame, so that what the driver sets up once is not counted.
    session.expose(EXPOSURE_S);
    double cpu_s = 0;
    double wall_s = 0;
    double wakeups = 0;
    for (auto _ : state) {
        const double cpu_before = process_cpu_s(driver);
        const double wakeups_before = process_wakeups(driver);
        const auto start = std::chrono::steady_clock::now();
        const IPState result = session.expose(EXPOSURE_S);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result != IPS_OK) {
            state.SkipWithError("the exposure failed");
            break;
        }
        state.SetIterationTime(took);
        cpu_s += process_cpu_s(driver) - cpu_before;
        wakeups += process_wakeups(driver) - wakeups_before;
        wall_s += took;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_s"] = cpu_s / n;
    state.counters["cpu_share_of_core"] = cpu_s / wall_s;
    state.counters["wakeups"] = wakeups / n;
}
BENCHMARK(BM_IndiDownloadHostCost)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
