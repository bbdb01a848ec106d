// kv9sim: the KV-9 camera, simulated on a pseudo-terminal.
#include "sim/options.h"
#include "sim/peer.h"

#include <cstdio>

int main(int argc, char** argv) {
    kv9sim::SimOptions options;
    std::string message;
    switch (kv9sim::parse_options(argc, argv, options, message)) {
    case kv9sim::ParseResult::Help: std::fputs(kv9sim::help_text().c_str(), stdout); return 0;
    case kv9sim::ParseResult::Error:
        std::fprintf(stderr, "kv9sim: %s\nTry kv9sim --help.\n", message.c_str());
        return 2;
    case kv9sim::ParseResult::Run: break;
    }
    return kv9sim::run_simulator(options);
}
