// Runs the astrivel executable headless in a directory of its own, with a key script, and
// collects what it printed and how it ended.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

struct ProgramRun {
    int exit_code = -1;
    bool timed_out = false;
    std::string output; // standard output
    std::string errors; // standard error
};

// A fresh, empty directory under the system's temporary directory.
std::filesystem::path make_run_directory(const std::string& name);

// The user the program runs as; the default is this process's own.
struct RunAs {
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
};

// A program started and not yet waited for.
struct StartedProgram {
    pid_t pid = -1;
    std::filesystem::path dir;
};

// Starts the program in dir with ASTRIVEL_DISPLAY=headless, the script as ASTRIVEL_KEYS,
// ASTRIVEL_DUMP=dir/screen.txt, no camera port, the extra environment and the command-line
// arguments.
StartedProgram start_program(const std::filesystem::path& dir, const std::string& script,
                             const std::map<std::string, std::string>& environment = {},
                             RunAs user = {}, const std::vector<std::string>& arguments = {});
// Waits for its end; kills it after timeout_s.
ProgramRun finish_program(const StartedProgram& started, int timeout_s = 60);

// Both: runs the program to its end.
ProgramRun run_program(const std::filesystem::path& dir, const std::string& script,
                       const std::map<std::string, std::string>& environment = {},
                       int timeout_s = 60, const std::vector<std::string>& arguments = {});

std::string read_text(const std::filesystem::path& path);
