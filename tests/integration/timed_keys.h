// A key script given to the program through a pipe, each line after its delay: the lines of
// a step are taken when the program waits for a key, "busy" lines at its next look at the
// keyboard, so a delay places a key in a stretch of work that waits for none (guiding).
#pragma once

#include "tests/integration/program_run.h"

#include <map>
#include <string>
#include <vector>

struct KeyLineAfter {
    int delay_ms = 0;
    std::string line;
};

ProgramRun run_program_with_timed_keys(const std::filesystem::path& dir,
                                       const std::vector<KeyLineAfter>& lines,
                                       const std::map<std::string, std::string>& environment,
                                       int timeout_s);
