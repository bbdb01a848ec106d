#include "indi/camera_window.h"

#include "core/app.h"

#include <algorithm>

SensorFrame clamp_sensor_frame(SensorFrame f) {
    f.x = std::clamp(f.x, 0, IMAGE_WIDTH - 1);
    f.y = std::clamp(f.y, 0, IMAGE_LINES - 1);
    f.width = std::clamp(f.width, 1, IMAGE_WIDTH - f.x);
    f.height = std::clamp(f.height, 1, IMAGE_LINES - f.y);
    return f;
}

SensorFrame frame_for_binning(SensorFrame frame, int binning) {
    SensorFrame f = clamp_sensor_frame(frame);
    if (binning != 2) {
        return f;
    }
    const auto even = [](int n) { return n - n % 2; };
    f.width = std::max(f.width, 2);
    f.height = std::max(f.height, 2);
    f.x = even(std::min(f.x, IMAGE_WIDTH - f.width));
    f.y = even(std::min(f.y, IMAGE_LINES - f.height));
    return f;
}

CameraWindow camera_window_for(SensorFrame frame, int binning) {
    const SensorFrame f = frame_for_binning(frame, binning);
    if (binning != 2) {
        return {.first_line = f.y,
                .lines = f.height,
                .first_pixel = f.x,
                .pixels = f.width,
                .low_res = false};
    }
    return {.first_line = f.y / 2,
            .lines = f.height / 2,
            .first_pixel = f.x / 2,
            .pixels = f.width / 2,
            .low_res = true};
}
