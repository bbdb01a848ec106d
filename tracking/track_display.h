// The guider state that the display code draws: the accumulated guide box, the error
// circle's radii and the panels of the autoguiding screen.
#pragma once

#include <cstdint>

inline constexpr int TRACK_BOX_LINES = 27;
inline constexpr int TRACK_BOX_PIXELS = 33;

struct TrackState {
    // Sum of all guide boxes since the last clear, row-major.
    int32_t accum_box[TRACK_BOX_LINES][TRACK_BOX_PIXELS] = {};
    // Radii of the error circle in screen pixels.
    double circle_radius_x = 0.0;
    double circle_radius_y = 0.0;
};

extern TrackState track;

// Screen positions of the autoguiding screen's panels.
struct TrackLayout {
    int16_t live_left = 0;
    int16_t live_top = 0;
    int16_t live_width = 0;
    int16_t live_height = 0;
    int16_t accum_left = 0;
    int16_t accum_top = 0;
    int16_t accum_width = 0;
    int16_t accum_height = 0;
};

extern TrackLayout track_layout;
