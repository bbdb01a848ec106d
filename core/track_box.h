// The guiding engine's box: the 27 lines of 33 pixels around the guide star, filled line by
// line by the camera download while autoguiding.
#pragma once

#include <cstdint>

inline constexpr int TRACK_BOX_LINES = 27;
inline constexpr int TRACK_BOX_PIXELS = 33;

struct TrackState {
    uint8_t box[TRACK_BOX_LINES][TRACK_BOX_PIXELS] = {};
    int16_t box_line = 0; // origin of the box in the image
    int16_t box_pixel = 0;
    // Sum of all guide boxes since the last clear, row-major.
    int32_t accum_box[TRACK_BOX_LINES][TRACK_BOX_PIXELS] = {};
    // Radii of the error circle in screen pixels.
    double circle_radius_x = 0.0;
    double circle_radius_y = 0.0;
};

extern TrackState track_state;
