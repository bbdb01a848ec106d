// The program's command line: -h/--help, --version, and the guiding server's
// --guide-server[=PORT] and --guide-server-address=ADDRESS; anything else is refused before the
// screen or the configuration is touched.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// What the arguments ask for: run the program, or end at once with an exit code.
struct CommandLine {
    bool run = true;
    int exit_code = 0;
    bool guide_server = false;
    uint16_t guide_server_port = 4400;
    std::string guide_server_address = "127.0.0.1";
};

// Reads the arguments, printing the help or version to out and a refusal to err.
CommandLine read_command_line(int argc, char** argv, std::FILE* out, std::FILE* err);
