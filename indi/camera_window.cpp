#include "indi/camera_window.h"

#include "core/app.h"

#include <algorithm>

namespace {

// Half of n, a half rounded up.
int half_up(int n) { return (n + 1) / 2; }

} // namespace

SensorFrame clamp_sensor_frame(SensorFrame f) {
    f.x = std::clamp(f.x, 0, IMAGE_WIDTH - 1);
    f.y = std::clamp(f.y, 0, IMAGE_LINES - 1);
    f.width = std::clamp(f.width, 1, IMAGE_WIDTH - f.x);
    f.height = std::clamp(f.height, 1, IMAGE_LINES - f.y);
    return f;
}

CameraWindow camera_window_for(SensorFrame frame, int binning) {
    const SensorFrame f = clamp_sensor_frame(frame);
    if (binning != 2) {
        return {.first_line = f.y,
                .lines = f.height,
                .first_pixel = f.x,
                .pixels = f.width,
                .low_res = false};
    }
    const int first_line = f.y / 2;
    const int first_pixel = f.x / 2;
    return {.first_line = first_line,
            .lines =
                std::min(half_up(f.y + f.height) - first_line, LOW_RES_FRAME_LINES - first_line),
            .first_pixel = first_pixel,
            .pixels =
                std::min(half_up(f.x + f.width) - first_pixel, LOW_RES_FRAME_PIXELS - first_pixel),
            .low_res = true};
}
