// A key script (ASTRIVEL_KEYS) driving a front end that a person would otherwise work (the
// window, the terminal) as it drives the headless one, so that a run there can be scripted
// and its screens saved: the same lines (headless.h), run when the program waits for a key.
#pragma once

#include <sstream>
#include <string>

struct FrontEndScript {
    bool active = false;
    std::istringstream lines;
    void (*saved_png_dump)(const std::string&) = nullptr;
};

// When ASTRIVEL_KEYS names a script, reads it and has its "dump-png" lines call png_dump
// (what this front end shows, as a PNG); false when there is none.
bool frontend_script_open(FrontEndScript& script, void (*png_dump)(const std::string& path));
// Puts the PNG dump back as it was.
void frontend_script_close(FrontEndScript& script);
// Runs lines until one queues a key or lets time pass (then the program has its turn, to
// show what it shows after a while), calling present before each; at the end of the script,
// Ctrl-Break. who names the front end in its messages.
void frontend_script_run(FrontEndScript& script, const char* who, void (*present)());
