// The set-up forms of the Camera/Scope pull-down, and the PC Setup form of the PC command
// (pc_command, app/features.h).
#pragma once

#include <cstdint>

// The camera's anti-blooming gate, dark subtraction, baseline and gain.
void camera_setup_dialog();
// The telescope's focal length, aperture and response factor.
void telescope_setup_dialog();

// The baseline stored for a typed one at a gain (0-3 for 1x-4x): the A/D window must fit
// below 256, so at 1x it is always 0, at 2x at most 128, at 3x 171, at 4x 192.
int16_t gain_limited_baseline(int32_t typed, int16_t gain);
