// The graphs of the autoguiding screen's Accumulated panel, chosen with the G key and kept in
// Settings.Show_accum_mode: the accumulated box with the error circle, its column and row
// profiles, the scatter of the errors, and the errors against time.
#pragma once

#include <cstdint>
#include <string>

enum GraphKind : int16_t {
    GraphNone = 0,
    GraphIntegrated = 1,
    GraphHistogram = 2,
    GraphXyScatter = 3,
    GraphErrorVsT = 4,
};
inline constexpr int16_t GRAPH_KINDS = 5;

// The name shown on the "Grf:" row, with its leading blank.
const char* graph_name(int16_t kind);

// This cycle's update of the current graph (each guide cycle).
void update_accum_graph();

// The two profiles as bars: 33 columns, and the 27 rows stretched to 33.
void draw_profiles();
// The profiles' axes with their labels, then the markers.
void draw_profile_axes();
// Marks of the error circle's width under both profiles.
void draw_profile_markers();
// The axes, ticks and scale labels of the two Error vs T tracks.
void draw_error_time_axes();
// Screen pixels per arcsecond of the Error vs T tracks: the half height over the circle's
// diameter (Settings.Error_diam, 1 for 0), a whole number, so that the half track holds
// Error_diam arcseconds or somewhat more.
int error_time_pixels_per_arcsec(int half_height, int16_t error_diam);
// The label of the arcseconds a half track holds as drawn, to a tenth: "10.5\"" for a half
// height of 42 pixels and a diameter of 9 (4 pixels an arcsecond), "16\"" for 16 pixels.
std::string error_time_scale_label(int half_height, int16_t error_diam);
// This cycle's errors as the newest Error vs T points; the oldest of 33 is erased.
void plot_error_time_point();
// This cycle's error as a cross, 4 screen pixels per pixel of error from the panel centre.
void plot_xy_point();

// The height of the bar of one profile sum: 1 at the lowest sum, height + 1 at the highest.
int profile_bar_height(int32_t sum, int32_t lowest, int32_t range, int height);
// The row profile at bar i (0..32): the 27 rows stretched over 33 bars.
int32_t stretched_row_sum(const int32_t* row_sums, int bar);
