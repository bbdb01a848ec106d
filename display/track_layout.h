// Screen positions of the autoguiding screen: its two panels, the graphs inside the
// Accumulated panel and the rows of numbers under both panels. Set once per run.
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
    int16_t graph_colour = 0;
    int16_t row_gap = 0; // between the graph tracks, and above and below them
    // The profiles: 33 bars 3 pixels apart from profile_left; the X profile's baseline, the
    // Y profile's one profile_height + row_gap lower.
    int16_t profile_left = 0;
    int16_t profile_height = 0;
    int16_t profile_base = 0;
    // Error vs T: the middle lines of the X and Y tracks, each et_half_height either way.
    int16_t et_left = 0;
    int16_t et_half_height = 0;
    int16_t et_base_x = 0;
    int16_t et_base_y = 0;
    // Where the numbers of the "Err:" and the "Avg:" rows start.
    int16_t live_value_x = 0;
    int16_t live_value_y = 0;
    int16_t accum_value_x = 0;
    int16_t accum_value_y = 0;
};

extern TrackLayout track_layout;

// The texts under the panels: a title line centred under each, then its rows of labels.
inline constexpr const char* LIVE_TITLE = "Instantaneous";
inline constexpr const char* LIVE_HEADING = "Inst. X     Y  ";
inline constexpr const char* ACCUM_TITLE = "Accumulated";
inline constexpr const char* ACCUM_HEADING = "Accm. X     Y  ";
inline constexpr const char* LIVE_LABELS[] = {"Err:", "Cor:", "Brt start:", "Brt now:"};
inline constexpr const char* ACCUM_LABELS[] = {"Avg:", "Rms:", "See:", "Grf:"};

// The x of a text centred over (or under) a panel.
int centred_text_x(const char* text, int left, int width);

// The layout for a screen: the video kind, its scales, the text height, the largest x,
// and Settings.Color_display (a 640 x 200 CGA screen's panels are a line taller). The
// graph colour is that of the kind; another kind keeps the one the layout had.
void lay_out_track_screen(TrackLayout& t, int16_t kind, int16_t x_scale, int16_t y_scale,
                          int text_height, int max_x, int16_t color_display);
