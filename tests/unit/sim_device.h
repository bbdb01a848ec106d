// The simulator's camera and mount (kv9sim's own model) as the program's serial device, in
// the same process on the fake clock: each byte takes its 11 bit times, the camera acts at
// the time a request has fully arrived, and its relays move its mount. Simulated minutes
// pass in moments, and the mount's true pointing can be read back at any time.
#pragma once

#include "sim/camera.h"
#include "sim/faults.h"

#include <cstdint>
#include <vector>

struct SimDevice {
    kv9sim::Camera camera;
    // Every relay closure and lost-star signal so far, in the order they ended.
    std::vector<kv9sim::RelayClosure> closures;
    int32_t baud = 57600;
    bool answering = true; // false: the camera is silent
    // The camera is silent, too, for requests sent in [silent_from_us, silent_until_us) of
    // the fake clock.
    uint64_t silent_from_us = 0;
    uint64_t silent_until_us = 0;
    int unanswered = 0; // packets sent while it was
    // Bytes (both ways) of the queries that found the camera busy: each query that the next
    // request repeats.
    int64_t busy_query_bytes = 0;
    // The simulator's faults on the camera's replies (stray bytes, a lost acknowledge, ...).
    kv9sim::FaultOptions faults;
};

extern SimDevice sim_device;

// Installs the camera (at 57600 baud) on the fake clock as the serial device, opens the
// camera port at that rate and resets the settings and camera options. Called after the
// fixture's reset_program_state(). Time 0 of the
// simulator is the fake clock's time at the call.
void sim_device_install(const kv9sim::SkyOptions& sky, const kv9sim::MountOptions& mount,
                        uint64_t seed);
void sim_device_uninstall();

// Simulator time now, in microseconds.
int64_t sim_now_us();
// Runs the camera's timers up to now (relays that end, for example) and collects closures.
void sim_device_advance();
// The mount's true pointing at simulator time t, in pixels (x) and lines (y).
struct PointingPixels {
    double x = 0;
    double y = 0;
};
PointingPixels sim_pointing_pixels(int64_t t_us);
// The true position of the guide star on the sensor at simulator time t.
PointingPixels sim_guide_star_position(int64_t t_us);
