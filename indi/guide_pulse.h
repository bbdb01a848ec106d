// One guide pulse on a relay, timed by the camera.
#pragma once

#include "camera/camera_error.h"

#include <cstdint>

// Closes relay 0-3 for the time (hundredths of a second) and waits until the camera reports
// it open again; Esc cancels the pulse in the camera and gives -1, a relay still closed 18
// ticks after its time gives -9.
CameraError guide_pulse(int relay, uint16_t hundredths);
