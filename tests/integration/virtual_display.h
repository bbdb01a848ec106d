// X displays for the window's tests: a virtual X server (Xvfb) on a free display, and the
// name of a display that no server answers.
#pragma once

#include <string>
#include <sys/types.h>

bool on_path(const std::string& name);

// A virtual X server on a free display; it names the display once it accepts connections.
struct VirtualDisplay {
    pid_t pid = -1;
    std::string name;

    bool start();
    void stop();
    ~VirtualDisplay() { stop(); }
};

// A display (":N") that has no server: neither its socket nor its lock file exists.
std::string display_without_server();
