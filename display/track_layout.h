// Screen positions of the autoguiding screen's panels, which the display code draws into.
#pragma once

#include <cstdint>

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
