// The set-up forms of the Camera/Scope pull-down, and the PC Setup form of the PC command
// (pc_command, app/features.h).
#pragma once

#include <cstdint>

// The camera's anti-blooming gate, dark subtraction, baseline and gain.
void camera_setup_dialog();
// The telescope's focal length, aperture and response factor.
void telescope_setup_dialog();
