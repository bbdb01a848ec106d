// kv9sim: the KV-9 camera, simulated on a pseudo-terminal.
#include "astrivel_version.h"
#include "sim/options.h"
#include "sim/peer.h"

#include <cstdio>

int main(int argc, char** argv) {
    kv9sim::SimOptions options;
    std::string message;
    switch (kv9sim::parse_options(argc, argv, options, message)) {
    case kv9sim::ParseResult::Help: std::fputs(kv9sim::help_text().c_str(), stdout); return 0;
    case kv9sim::ParseResult::Version: std::printf("kv9sim %s\n", ASTRIVEL_VERSION); return 0;
    case kv9sim::ParseResult::Error:
        // The same form and status as the program's other tools.
        std::fprintf(stderr, "kv9sim: %s\nTry 'kv9sim --help'.\n", message.c_str());
        return kv9sim::USAGE_EXIT_STATUS;
    case kv9sim::ParseResult::Run: break;
    }
    return kv9sim::run_simulator(options);
}
