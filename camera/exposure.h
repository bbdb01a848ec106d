// Taking an exposure: start it, count the time down for the user, wait for the camera to
// finish, and let it run its processing steps.
#pragma once

#include "camera/camera_error.h"
#include "camera/camera_requests.h"

// Exposures of this length (hundredths) or more are counted down in an info box.
inline constexpr uint16_t COUNTDOWN_MIN_HUNDREDTHS = 300;
// The camera must report the exposure finished within this many ticks after its end.
inline constexpr int32_t EXPOSURE_LATE_TICKS = 18;

// One exposure with the processing steps it asks for (dark subtraction when its options say
// so, then the low-resolution step): -1 on Esc (the key stays waiting), -5 when the camera
// does not finish in time.
CameraError take_exposure(const ExposureRequest& exposure);
// The exposure kept by the camera as its dark frame; reports its own errors.
void take_dark_frame(ExposureRequest exposure);
