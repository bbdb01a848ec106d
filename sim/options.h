// The simulator's command line.
#pragma once

#include "sim/faults.h"
#include "sim/mount.h"
#include "sim/sky.h"

#include <cstdint>
#include <string>

namespace kv9sim {

constexpr int POWER_ON_RATE_CODE = 3; // the camera starts at 9600 baud
// The exit status of a wrong command line, as in the program and its tools.
constexpr int USAGE_EXIT_STATUS = 2;

struct SimOptions {
    std::string link_path;
    uint64_t seed = 1;
    int rate_code = POWER_ON_RATE_CODE;
    bool wire_timing = true;
    int adapter_latency_ms = 0; // a USB serial adapter's latency timer; 0: no adapter
    std::string frames_dir;
    std::string relay_log;
    std::string pointing_log;
    std::string request_log;
    int64_t pointing_interval_ms = 0; // 0: pointing only at exposures and relay moves
    bool trace = false;
    FaultOptions faults;
    SkyOptions sky;
    MountOptions mount;
};

enum class ParseResult { Run, Help, Version, Error };

// Fills options from argv; on Error, message says what was wrong and names the argument.
ParseResult parse_options(int argc, char** argv, SimOptions& options, std::string& message);

std::string help_text();

} // namespace kv9sim
