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

    bool operator==(const SensorFrame&) const = default;
};

// The frame moved and cut to lie inside the 192 x 165 sensor.
SensorFrame clamp_sensor_frame(SensorFrame frame);

// The frame that a binning reads: binned 2 x 2, a pixel of the image covers an even and an
// odd pixel and line of the sensor, so the origin moves back to the even pixel and line at or
// before it, and the frame is at least 2 x 2 (moved back further where that passes the edge).
SensorFrame frame_for_binning(SensorFrame frame, int binning);

// The window that reads the frame out, row r of the image being the window's line r:
// unbinned, the frame's lines and pixels; binned 2 x 2, the low-resolution pixels and lines
// from the frame's origin halved, width / 2 by height / 2 of them (a frame of odd size leaves
// its last sensor pixel or line out, as INDI's image of a binned frame does).
CameraWindow camera_window_for(SensorFrame frame, int binning);
