// Runs the astrivel executable headless in a directory of its own, with a key script, and
// collects what it printed and how it ended.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct ProgramRun {
    int exit_code = -1;
    bool timed_out = false;
    std::string output; // standard output
    std::string errors; // standard error
};

// A fresh, empty directory under the system's temporary directory.
std::filesystem::path make_run_directory(const std::string& name);

// Starts the program in dir with ASTRIVEL_DISPLAY=headless, the script as ASTRIVEL_KEYS,
// ASTRIVEL_DUMP=dir/screen.txt, no camera port, the extra environment and the command-line
// arguments; kills it after timeout_s.
ProgramRun run_program(const std::filesystem::path& dir, const std::string& script,
                       const std::map<std::string, std::string>& environment = {},
                       int timeout_s = 60, const std::vector<std::string>& arguments = {});

std::string read_text(const std::filesystem::path& path);
