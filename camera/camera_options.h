// The camera options chosen in the camera set-up: not kept in the configuration file, and
// back to their start values at every start of the program.
#pragma once

#include <cstdint>

extern int16_t camera_antiblooming;
extern int16_t camera_dark_subtract;
extern int16_t camera_baseline;
extern int16_t camera_gain; // 0 1x, 1 2x, 2 3x, 3 4x
extern int16_t camera_dark_frame;

void reset_camera_options();
