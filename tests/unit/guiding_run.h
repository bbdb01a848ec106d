// A Fixed-mode guiding run against the simulator's camera and mount in process, from the
// full frame on which the box is placed to the end of a stretch of simulated time, and the
// true position of the guide star over the run as the mount's model gives it.
#pragma once

#include "core/settings.h"
#include "sim/camera.h"

#include <cstdint>
#include <functional>

struct GuidingRunSetup {
    kv9sim::SkyOptions sky;
    kv9sim::MountOptions mount;
    uint64_t seed = 1;
    double seconds = 240;                    // simulated time guided
    double settle_seconds = 20;              // left out of the figures
    bool guiding = true;                     // false: both axes Inactive
    std::function<void(Settings&)> settings; // the user's choices, after the defaults
};

struct AxisFigures {
    double rms_arcsec = 0;   // about the mean position over the run
    double mean_arcsec = 0;  // the mean, from the desired position
    double worst_arcsec = 0; // largest distance from the desired position
};

struct GuidingRunResult {
    int cycles = 0;
    int16_t error = 0; // a camera error that ended the run, else 0
    AxisFigures x, y;
    double final_distance_arcsec = 0; // from the desired position at the end
    double fixed_x = 0, fixed_y = 0;  // the desired position the program chose
};

// The sky a guiding run uses unless told otherwise: the guide star alone, no hot pixels.
kv9sim::SkyOptions guiding_sky();

GuidingRunResult run_guiding(const GuidingRunSetup& setup);
