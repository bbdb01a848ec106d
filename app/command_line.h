// The program's command line: -h/--help and --version; anything else is refused before the
// screen or the configuration is touched.
#pragma once

#include <cstdio>

// What the arguments ask for: run the program, or end at once with an exit code.
struct CommandLine {
    bool run = true;
    int exit_code = 0;
};

// Reads the arguments, printing the help or version to out and a refusal to err.
CommandLine read_command_line(int argc, char** argv, std::FILE* out, std::FILE* err);
