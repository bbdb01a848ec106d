#include "tracking/track_graphs.h"

#include "core/settings.h"
#include "core/track_box.h"
#include "display/render.h"
#include "display/screen_geometry.h"
#include "display/status_blocks.h"
#include "display/track_layout.h"
#include "platform/graphics.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr const char* GRAPH_NAMES[GRAPH_KINDS] = {" None", " Integrated", " Histogram",
                                                  " XY Scatter", " Error vs T"};
constexpr int BAR_SPACING = 3; // screen pixels between profile bars and between time points
constexpr int BARS = TRACK_BOX_PIXELS;
constexpr int GRAPH_SPAN = 99;
constexpr int AXIS_LABEL_GAP = 3;
// XY Scatter: screen pixels per pixel of error.
constexpr double SCATTER_GAIN = 4.0;
// An Error vs T mark closer than this to its middle line covers the axis.
constexpr int AXIS_COVER = 2;

struct Range {
    int32_t lowest = 0;
    int32_t range = 1;
};

// The first sum starts both ends; a sum lower than the lowest is not also compared with the
// highest.
Range range_of(const int32_t* sums, int count) {
    int32_t lo = sums[0];
    int32_t hi = sums[0];
    for (int i = 1; i < count; ++i) {
        if (sums[i] < lo) {
            lo = sums[i];
        } else if (sums[i] > hi) {
            hi = sums[i];
        }
    }
    return {lo, hi > lo ? hi - lo : 1};
}

int second_profile_base() {
    const TrackLayout& t = track_layout;
    return t.profile_base + t.profile_height + t.row_gap;
}

void plus_mark(int x, int y) {
    gr_line(x - 1, y, x + 1, y);
    gr_line(x, y - 1, x, y + 1);
}

// The screen y of an error on an Error vs T track.
int16_t track_point(double err_pixels, double arcsec_per_pixel, int per_arcsec, int half,
                    int base) {
    const int p = static_cast<int>(-err_pixels * arcsec_per_pixel * per_arcsec + 0.5);
    return static_cast<int16_t>(std::clamp(p, -half, half) + base);
}

void erase_error_time_slot(int slot) {
    const TrackLayout& t = track_layout;
    const TrackState& s = track_state;
    if (s.et_points_x[slot] <= ERROR_TIME_EMPTY) {
        return;
    }
    const int x = t.et_left + screen_geometry.x_scale * slot * BAR_SPACING;
    gr_set_colour(0);
    plus_mark(x, s.et_points_x[slot]);
    plus_mark(x, s.et_points_y[slot]);
    gr_set_colour(t.graph_colour);
    if (std::abs(s.et_points_x[slot] - t.et_base_x) < AXIS_COVER) {
        gr_line(x - 1, t.et_base_x, x + 1, t.et_base_x);
    }
    if (std::abs(s.et_points_y[slot] - t.et_base_y) < AXIS_COVER) {
        gr_line(x - 1, t.et_base_y, x + 1, t.et_base_y);
    }
}

void draw_error_time_track(int base, const char* label) {
    const TrackLayout& t = track_layout;
    const int q = t.et_half_height;
    gr_line(t.et_left - 2, base - q, t.et_left - 2, base + q);
    const int end = t.et_left - 5 + screen_geometry.x_scale * GRAPH_SPAN + 3;
    gr_line(t.et_left - 5, base, end, base);
    gr_out_text(end + AXIS_LABEL_GAP, base, label);
    for (const int y : {base - q / 2, base + q / 2}) {
        gr_line(t.et_left - 3, y, t.et_left - 4, y);
    }
    for (const int y : {base - q, base + q}) {
        gr_line(t.et_left - 3, y, t.et_left - 5, y);
    }
}

void draw_profile_axis(int base, const char* label) {
    const TrackLayout& t = track_layout;
    const int x = t.profile_left - 2;
    const int y = base + 1;
    gr_line(x, y, x, y - t.profile_height);
    gr_line(x, y, x + GRAPH_SPAN, y);
    gr_out_text(x + GRAPH_SPAN + AXIS_LABEL_GAP, y, label);
}

void draw_bars(int base, const int32_t* sums, int count, bool stretched) {
    const TrackLayout& t = track_layout;
    const Range r = range_of(sums, count);
    clear_screen_rect(t.profile_left - 1, base - t.profile_height - 1, t.profile_left + 98, base);
    gr_set_colour(t.graph_colour);
    for (int i = 0; i < BARS; ++i) {
        const int32_t v = stretched ? stretched_row_sum(sums, i) : sums[i];
        const int h = profile_bar_height(v, r.lowest, r.range, t.profile_height);
        const int x = t.profile_left + BAR_SPACING * i;
        gr_line(x, base, x, base - h);
    }
}

} // namespace

const char* graph_name(int16_t kind) {
    return kind >= 0 && kind < GRAPH_KINDS ? GRAPH_NAMES[kind] : "";
}

// The products are taken in 64 bits: the sums grow with every cycle, and a long run would
// carry a 32-bit product past its range and draw wrong bars.
int profile_bar_height(int32_t sum, int32_t lowest, int32_t range, int height) {
    return static_cast<int>(int64_t{height} * (int64_t{sum} - lowest) / range) + 1;
}

int32_t stretched_row_sum(const int32_t* row_sums, int bar) {
    constexpr int ROWS_PER_BAR_16THS = 13; // 26 row steps over 32 bar steps
    const int j = ROWS_PER_BAR_16THS * bar / 16;
    const int f = ROWS_PER_BAR_16THS * bar % 16;
    if (f == 0) {
        return row_sums[j];
    }
    // The fraction's product is floored, as a shift right by 4 does.
    const int64_t step = (int64_t{row_sums[j + 1]} - row_sums[j]) * f;
    return static_cast<int32_t>(row_sums[j] + (step >> 4));
}

void draw_profiles() {
    const TrackState& s = track_state;
    gr_set_line_thickness(GR_THICK_WIDTH);
    draw_bars(track_layout.profile_base, s.column_sums, TRACK_BOX_PIXELS, false);
    draw_bars(second_profile_base(), s.row_sums, TRACK_BOX_LINES, true);
    gr_set_line_thickness(GR_NORM_WIDTH);
    gr_set_colour(255);
}

void draw_profile_axes() {
    gr_set_colour(gr_max_colour());
    draw_profile_axis(track_layout.profile_base, "X");
    draw_profile_axis(second_profile_base(), "Y");
    draw_profile_markers();
}

void draw_profile_markers() {
    const TrackLayout& t = track_layout;
    const int a =
        std::min(static_cast<int>(track_state.circle_radius_x / screen_geometry.x_scale * 3.0), 49);
    const int x0 = t.profile_left - 1;
    for (const int base : {static_cast<int>(t.profile_base), second_profile_base()}) {
        const int y = base + 2;
        clear_screen_rect(x0, y, x0 + 99, y + 3);
        gr_line(x0 + 49, y, x0 + 49, y + 3);
        gr_line(x0 + 49 + a, y, x0 + 49 + a, y + 2);
        gr_line(x0 + 49 - a, y, x0 + 49 - a, y + 2);
    }
}

int error_time_pixels_per_arcsec(int half_height, int16_t error_diam) {
    return std::max(half_height / std::max<int>(error_diam, 1), 1);
}

std::string error_time_scale_label(int half_height, int16_t error_diam) {
    const int per_arcsec = error_time_pixels_per_arcsec(half_height, error_diam);
    const int tenths = (10 * half_height + per_arcsec / 2) / per_arcsec;
    char text[16];
    if (tenths % 10 == 0) {
        std::snprintf(text, sizeof text, "%d\"", tenths / 10);
    } else {
        std::snprintf(text, sizeof text, "%d.%d\"", tenths / 10, tenths % 10);
    }
    return text;
}

void draw_error_time_axes() {
    const TrackLayout& t = track_layout;
    gr_set_colour(t.graph_colour);
    draw_error_time_track(t.et_base_x, "X");
    draw_error_time_track(t.et_base_y, "Y");
    // The scale over the top tick of each track, in the gap above it.
    const std::string scale = error_time_scale_label(t.et_half_height, settings.Error_diam);
    const int above = t.et_half_height + screen_geometry.text_height + 1;
    gr_out_text(t.et_left - 5, t.et_base_x - above, scale.c_str());
    gr_out_text(t.et_left - 5, t.et_base_y - above, scale.c_str());
    gr_set_colour(gr_max_colour());
}

void plot_error_time_point() {
    const TrackLayout& t = track_layout;
    TrackState& s = track_state;
    const int q = t.et_half_height;
    const int per_arcsec = error_time_pixels_per_arcsec(q, settings.Error_diam);
    const int x = t.et_left + screen_geometry.x_scale * s.et_index * BAR_SPACING;
    const int16_t px = track_point(s.err_x, s.arcsec_per_pixel_x, per_arcsec, q, t.et_base_x);
    const int16_t py = track_point(s.err_y, s.arcsec_per_pixel_y, per_arcsec, q, t.et_base_y);
    s.et_points_x[s.et_index] = px;
    s.et_points_y[s.et_index] = py;
    s.et_index = static_cast<int16_t>((s.et_index + 1) % ERROR_TIME_SLOTS);
    erase_error_time_slot(s.et_index);
    gr_set_colour(gr_max_colour());
    plus_mark(x, px);
    plus_mark(x, py);
}

void plot_xy_point() {
    const TrackLayout& t = track_layout;
    const ScreenGeometry& g = screen_geometry;
    const int x =
        static_cast<int>(t.accum_left + t.accum_width / 2 + SCATTER_GAIN * track_state.err_x + 0.5);
    const int y =
        static_cast<int>(t.accum_top + t.accum_height / 2 + SCATTER_GAIN * track_state.err_y + 0.5);
    gr_set_colour(gr_max_colour());
    gr_line(x, y - g.y_scale, x, y + g.y_scale);
    gr_line(x - g.x_scale, y, x + g.x_scale, y);
}

void update_accum_graph() {
    const TrackLayout& t = track_layout;
    const TrackState& s = track_state;
    const ScreenGeometry& g = screen_geometry;
    switch (settings.Show_accum_mode) {
    case GraphIntegrated:
        if (settings.Focus_zoom != 0) {
            render_track_box(t.accum_top, t.accum_left, s.accum_min, s.accum_max, 1);
        } else {
            render_track_box(t.accum_top + (t.accum_height - TRACK_BOX_LINES * g.y_scale) / 2,
                             t.accum_left + (t.accum_width - TRACK_BOX_PIXELS * g.x_scale) / 2,
                             s.accum_min, s.accum_max, 0);
        }
        break;
    case GraphHistogram: draw_profiles(); break;
    case GraphXyScatter:
        if (s.star_x >= 0.0) {
            plot_xy_point();
        }
        break;
    case GraphErrorVsT:
        if (s.star_x >= 0.0) {
            plot_error_time_point();
        }
        break;
    default: break;
    }
}
