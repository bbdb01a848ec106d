// A Fixed-mode guiding run against the simulator's camera and mount in process, from the
// full frame on which the box is placed to the end of a stretch of simulated time, and the
// true position of the guide star over the run as the mount's model gives it.
#pragma once

#include "core/settings.h"
#include "sim/camera.h"

#include <cstdint>
#include <functional>
#include <string>

struct GuidingRunSetup {
    kv9sim::SkyOptions sky;
    kv9sim::MountOptions mount;
    uint64_t seed = 1;
    double seconds = 240;                    // simulated time guided
    double settle_seconds = 20;              // left out of the figures
    bool guiding = true;                     // false: both axes Inactive
    std::function<void(Settings&)> settings; // the user's choices, after the defaults
    std::string keys_after_enter;            // script lines for key waits after the Enter
};

struct TrueAxisFigures {
    double rms_arcsec = 0;   // about the mean position over the run
    double mean_arcsec = 0;  // the mean, from the desired position
    double worst_arcsec = 0; // largest distance from the desired position
};

struct GuidingRunResult {
    int cycles = 0;             // guide cycles (frames with the box placed)
    int16_t error = 0;          // -1 when the run did not start, or ended before its time
    bool ended_in_menu = false; // Esc at the end took the program back to the menu
    TrueAxisFigures x, y;
    double final_distance_arcsec = 0; // from the desired position at the end
    double fixed_x = 0, fixed_y = 0;  // the desired position the program chose
    // From the end of the first guide cycle of the run to the end of its last: the whole
    // cycles between, their simulated time, the time the relays were closed, the bytes on
    // the line (both ways) and those of the status queries that found the camera busy.
    int whole_cycles = 0;
    double guided_seconds = 0;
    double relay_closed_seconds = 0;
    double line_bytes = 0;
    double busy_query_bytes = 0;
};

// The sky a guiding run uses unless told otherwise: the guide star alone, no hot pixels.
kv9sim::SkyOptions guiding_sky();

// The whole run: started, guided for its time, ended with Esc, and the truth measured.
GuidingRunResult run_guiding(const GuidingRunSetup& setup);

// Its pieces, for tests that look inside a run. The start as a user makes it (the program
// reset, the simulator's camera installed, Tracking Go, the box placed on the brightest star
// of the full frame, Enter): false when the AutoTrack view is not reached. Then main-loop
// passes for a stretch of simulated time, or until the run ends: the guide cycles run.
bool start_guiding_run(const GuidingRunSetup& setup);
// The first part of that start: up to the box to place on the full frame (false when the
// focus screen does not get there).
bool go_and_locate(const GuidingRunSetup& setup);
int guide_for(double seconds);
