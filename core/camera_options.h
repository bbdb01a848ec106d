// The camera options chosen in the camera set-up: anti-blooming, dark subtraction by the
// camera, and the A/D window's baseline and gain. Every request to expose carries a caller's
// options; the program keeps its own here, not in the configuration file, and back to their
// start values at every start of the program.
#pragma once

#include <cstdint>

struct CameraOptions {
    int16_t antiblooming = 0;  // 1: the anti-blooming gate on
    int16_t dark_subtract = 0; // 1: the camera subtracts its dark frame after an exposure
    int16_t baseline = 0;      // the A/D window's bottom sample value
    int16_t gain = 0;          // 0 1x, 1 2x, 2 3x, 3 4x
};

inline constexpr CameraOptions CAMERA_OPTIONS_DEFAULTS = {};

// The program's options.
extern CameraOptions camera_options;

void reset_camera_options();

// The baseline stored for a typed one at a gain (0-3 for 1x-4x), as the Camera Setup stores
// it: the A/D window must fit below 256, so at 1x it is always 0, at 2x at most 128, at 3x
// 171, at 4x 192.
int16_t gain_limited_baseline(int32_t typed, int16_t gain);
