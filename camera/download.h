// Bringing the picture from the camera into ImageBuffer, line by line: the whole frame at
// once (the Grab command), or one line per call for focus mode and guiding.
#pragma once

#include "camera/camera_error.h"

#include <cstdint>

// The frame being fetched line by line.
struct LineDownload {
    int16_t first_line = 0;
    int16_t first_pixel = 0;
    int16_t line_count = 165;
    int16_t width = 192;
    uint8_t status = 0; // the camera status read at the start
};
extern LineDownload line_download;

inline constexpr int HALF_FRAME_LINES = 83;
// A half-height frame leaves the image's lines from here on cleared.
inline constexpr int HALF_FRAME_CLEAR_FROM = 82;

// The whole frame into ImageBuffer, then finish_image. DataBuffer.data_present is 0 from
// the start until the image is complete.
CameraError download_image();
// Reads the status and sets the readout window for a line-by-line download.
CameraError begin_line_download();
CameraError download_line(int n);
// Completes the image record after a download: exposure time, response, stamp, flags.
void finish_image(uint8_t status);
