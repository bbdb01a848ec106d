// Where focus mode reads the sensor and where the locate box may go: pure rules on the frame
// mode, the focus state and the stored origins, and the operation that applies them.
#pragma once

#include <cstdint>

// A part of the sensor: first line and pixel, and its size.
struct CameraWindow {
    int16_t line = 0;
    int16_t lines = 165;
    int16_t pixel = 0;
    int16_t pixels = 192;
};

// The locate boxes: the quarter window (96 x 83) and the track box (33 x 27).
inline constexpr int QUARTER_PIXELS = 96;
inline constexpr int QUARTER_LINES = 83;
inline constexpr int TRACK_PIXELS = 33;
inline constexpr int TRACK_LINES = 27;

// The window read out in a frame mode and state, with the origins of the quarter window and
// of the track box (each kept inside its limits first: the locate limits, but for the
// AutoTrack box of a guiding run the guiding box's, lines 0 to 138 and pixels 0 to 159).
CameraWindow focus_window_for(int16_t frame_mode, int16_t state, int16_t quarter_line,
                              int16_t quarter_pixel, int16_t track_line, int16_t track_pixel);

// Sets the camera window from the settings, the frame mode and the focus state.
void focus_frame_geometry();

// The origin of a locate box kept inside the image: lines from 1, the box's last line at
// most 163 (it never covers the sensor's first and last lines), pixels 0 to 192 - width.
struct BoxOrigin {
    int16_t line = 0;
    int16_t pixel = 0;
};
BoxOrigin limit_box_origin(int big, int line, int pixel);

// Where a locate key moves the box: "8"/"i" up by 10, "2"/"m" down by 10, "4"/"j" left by
// 10, "6"/"k" right by 10, the arrow keys by 1 (keys as focus mode reads them), within the
// limits. Any other key leaves the origin as it is.
BoxOrigin moved_box_origin(int big, BoxOrigin origin, int key);

// The direction of a nudge or locate key: 0 right, 1 left, 2 up, 3 down; -1 for other keys.
int direction_of_key(int key);
inline constexpr int DIRECTION_RIGHT = 0;
inline constexpr int DIRECTION_LEFT = 1;
inline constexpr int DIRECTION_UP = 2;
inline constexpr int DIRECTION_DOWN = 3;
// 10 for the digit and letter keys, 1 for the arrows.
int step_of_key(int key);
