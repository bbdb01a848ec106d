// Camera-side work that the program starts and then waits for: the processing steps
// (dark subtraction, low resolution) and the search for the brightest pixel.
#pragma once

#include "camera/camera_error.h"

#include <cstdint>

// How long a camera-side step may take (about 3 seconds).
inline constexpr uint32_t CAMERA_STEP_LIMIT_TICKS = 54;

// The brightest pixel found by the camera: its value, 0-based pixel and line.
extern int16_t camera_peak_value;
extern int16_t camera_peak_x;
extern int16_t camera_peak_y;

// Starts the step of the bit (STEP_DARK_SUBTRACT or STEP_LOW_RESOLUTION) and waits while the
// status shows it running; -9 after 54 ticks.
CameraError run_camera_step(uint16_t step_bit);
// Runs the camera's peak search and reads its result into the camera_peak_ values.
CameraError find_peak_in_camera();
