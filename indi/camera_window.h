// The part of the sensor a client asks for, in the camera's terms: the readout window (first
// pixel and width of each line), the lines requested, and whether the camera bins the frame
// 2 x 2 in its low-resolution step first.
#pragma once

// The low-resolution frame: the camera bins the sensor into 96 pixels by 83 lines at the top
// left (the last line pairs with nothing).
inline constexpr int LOW_RES_FRAME_PIXELS = 96;
inline constexpr int LOW_RES_FRAME_LINES = 83;

struct CameraWindow {
    int first_line = 0;
    int lines = 165;
    int first_pixel = 0;
    int pixels = 192;
    bool low_res = false;
};

// A client's frame in sensor pixels, kept inside the sensor (at least one pixel).
struct SensorFrame {
    int x = 0;
    int y = 0;
    int width = 192;
    int height = 165;
};

// The frame moved and cut to lie inside the 192 x 165 sensor.
SensorFrame clamp_sensor_frame(SensorFrame frame);

// The window that reads the frame out: unbinned, the frame's lines and pixels; binned 2 x 2,
// the low-resolution frame's lines and pixels that cover it (a half pixel rounds up, so the
// whole sensor gives all 96 x 83).
CameraWindow camera_window_for(SensorFrame frame, int binning);
