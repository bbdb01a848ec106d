// The result of every camera operation: 0 for success or a negative error code, and the
// report of an error to the user.
#pragma once

#include <cstdint>

using CameraError = int16_t;

inline constexpr CameraError CAMERA_NO_ERROR = 0;
inline constexpr CameraError CAMERA_USER_ABORT = -1;
inline constexpr CameraError CAMERA_PARITY_ERROR = -2;
inline constexpr CameraError CAMERA_FRAMING_ERROR = -3;
inline constexpr CameraError CAMERA_TIME_OUT = -4;
inline constexpr CameraError CAMERA_EXPOSURE_TIME_OUT = -5;
inline constexpr CameraError CAMERA_BAD_CHECKSUM = -6;
inline constexpr CameraError CAMERA_UNKNOWN_COMMAND = -7;
inline constexpr CameraError CAMERA_OVER_RUN = -8;
inline constexpr CameraError CAMERA_COMMAND_TIMEOUT = -9;
inline constexpr CameraError CAMERA_UNKNOWN_ERROR = -10;

// The text of a code ("TIME OUT"); a code outside the table reads as "UNKNOWN ERROR".
const char* camera_error_text(CameraError code);

// Reports "The following error occurred in talking to the camera:" with the code's text as
// the camera host's error (the program leaves graphics for the menu and shows an Alert).
void show_camera_error(CameraError code);
