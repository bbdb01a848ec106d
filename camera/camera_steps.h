// Camera-side work that the program starts and then waits for: the processing steps
// (dark subtraction, low resolution) and the search for the brightest pixel.
#pragma once

#include "camera/camera_error.h"
#include "camera/camera_requests.h"

#include <cstdint>

// How long a camera-side step may take (about 3 seconds).
inline constexpr uint32_t CAMERA_STEP_LIMIT_TICKS = 54;

// Starts the step of the bit (STEP_DARK_SUBTRACT or STEP_LOW_RESOLUTION) with the control
// word of the exposure it follows, and waits while the status shows it running; -9 after 54
// ticks.
CameraError run_camera_step(const ExposureRequest& exposure, uint16_t step_bit);
// Runs the camera's peak search and reads its result.
PeakResult find_peak_in_camera();
