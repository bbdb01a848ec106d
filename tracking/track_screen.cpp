#include "tracking/track_screen.h"

#include "core/app.h"
#include "core/pixel_scale.h"
#include "core/settings.h"
#include "core/track_box.h"
#include "display/render.h"
#include "display/screen_geometry.h"
#include "display/status_blocks.h"
#include "display/track_layout.h"
#include "platform/graphics.h"
#include "tracking/accumulate.h"
#include "tracking/relay_pulse.h"
#include "tracking/track_graphs.h"
#include "tracking/track_log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// A circle that would reach the box edge is shown smaller: these radii (screen pixels) and
// more become the one after them.
constexpr double RADIUS_X_LIMIT = 16.0;
constexpr double RADIUS_X_SHOWN = 14.0;
constexpr double RADIUS_Y_LIMIT = 13.0;
constexpr double RADIUS_Y_SHOWN = 11.0;
// The numbers of a row are cleared this far right of their start.
constexpr int VALUE_CLEAR_WIDTH = 86;

// The log's problem on the screen now.
std::string shown_log_problem;

void frame_panel(int left, int top, int width, int height) {
    gr_rectangle(left - 1, top - 1, left + width, top + height);
}

void clear_panel(int left, int top, int width, int height) {
    gr_set_fill_style(GR_EMPTY_FILL, 0);
    clear_screen_rect(left, top, left + width - 1, top + height - 1);
}

// A title over the panel, and under it the heading line and its rows of labels.
void label_panel(const char* title, const char* heading, const char* const* labels, int left,
                 int top, int width, int height) {
    const int h = screen_geometry.text_height;
    gr_out_text(centred_text_x(title, left, width), top - h - 2, title);
    const int x0 = centred_text_x(heading, left, width);
    const int y0 = top + height + 2;
    gr_out_text(x0, y0, heading);
    for (int row = 0; row < 4; ++row) {
        gr_out_text(x0, y0 + (row + 1) * h, labels[row]);
    }
}

} // namespace

void place_live_box() {
    const ScreenGeometry& g = screen_geometry;
    const TrackLayout& t = track_layout;
    if (settings.Focus_zoom != 0) {
        frame_layout.frame_top = t.live_top;
        frame_layout.frame_left = t.live_left;
    } else {
        frame_layout.frame_top =
            static_cast<int16_t>(t.live_top + (t.live_height - TRACK_BOX_LINES * g.y_scale) / 2);
        frame_layout.frame_left =
            static_cast<int16_t>(t.live_left + (t.live_width - TRACK_BOX_PIXELS * g.x_scale) / 2);
    }
}

void compute_error_circle() {
    const ScreenGeometry& g = screen_geometry;
    TrackState& s = track_state;
    const double diameter_x =
        settings.Error_diam / arcsec_per_pixel(PIXEL_WIDTH_MM, settings.Focal_length);
    const double diameter_y =
        settings.Error_diam / arcsec_per_pixel(PIXEL_HEIGHT_MM, settings.Focal_length);
    s.circle_radius_x = diameter_x * (g.x_scale * 0.5);
    if (s.circle_radius_x >= RADIUS_X_LIMIT) {
        s.circle_radius_x = RADIUS_X_SHOWN;
    }
    s.circle_radius_y = diameter_y * (g.y_scale * 0.5);
    if (s.circle_radius_y >= RADIUS_Y_LIMIT) {
        s.circle_radius_y = RADIUS_Y_SHOWN;
    }
}

void clear_accum_panel() {
    const TrackLayout& t = track_layout;
    clear_panel(t.accum_left, t.accum_top, t.accum_width, t.accum_height);
}

void clear_live_panel() {
    const TrackLayout& t = track_layout;
    clear_panel(t.live_left, t.live_top, t.live_width, t.live_height);
}

void draw_graph_name() {
    const TrackLayout& t = track_layout;
    const int h = screen_geometry.text_height;
    const int y = t.accum_value_y + 3 * h;
    clear_screen_rect(t.accum_value_x, y, t.accum_value_x + VALUE_CLEAR_WIDTH, y + h - 1);
    gr_out_text(t.accum_value_x, y, graph_name(settings.Show_accum_mode));
}

void draw_graph_frame() {
    switch (settings.Show_accum_mode) {
    case GraphIntegrated:
    case GraphXyScatter: draw_track_circle(1); break;
    case GraphHistogram: draw_profile_axes(); break;
    case GraphErrorVsT: draw_error_time_axes(); break;
    default: break;
    }
}

void show_track_log_problem() {
    if (track_log_problem == shown_log_problem) {
        return;
    }
    // The row under the status line is free: the panel titles are on the row below it.
    const int h = screen_geometry.text_height;
    gr_set_fill_style(GR_EMPTY_FILL, 0);
    clear_screen_rect(0, h, gr_max_x(), 2 * h - 1);
    const std::string text =
        track_log_problem.substr(0, static_cast<size_t>((gr_max_x() + 1) / gr_text_width("M")));
    gr_set_colour(gr_max_colour());
    gr_out_text(0, h, text.c_str());
    shown_log_problem = track_log_problem;
}

void track_screen_begin() {
    const ScreenGeometry& g = screen_geometry;
    TrackLayout& t = track_layout;
    shown_log_problem.clear();
    gr_set_fill_style(GR_EMPTY_FILL, 0);
    clear_screen_rect(0, 0, gr_max_x(), gr_max_y());
    lay_out_track_screen(t, g.display_kind, g.x_scale, g.y_scale, g.text_height, gr_max_x(),
                         settings.Color_display);
    place_live_box();
    gr_set_line_thickness(GR_NORM_WIDTH);
    gr_set_colour(gr_max_colour());
    frame_panel(t.live_left, t.live_top, t.live_width, t.live_height);
    frame_panel(t.accum_left, t.accum_top, t.accum_width, t.accum_height);
    track_state.arcsec_per_pixel_x = arcsec_per_pixel(PIXEL_WIDTH_MM, settings.Focal_length);
    track_state.arcsec_per_pixel_y = arcsec_per_pixel(PIXEL_HEIGHT_MM, settings.Focal_length);
    compute_error_circle();
    label_panel(LIVE_TITLE, LIVE_HEADING, LIVE_LABELS, t.live_left, t.live_top, t.live_width,
                t.live_height);
    label_panel(ACCUM_TITLE, ACCUM_HEADING, ACCUM_LABELS, t.accum_left, t.accum_top, t.accum_width,
                t.accum_height);
    draw_graph_frame();
    draw_graph_name();
    draw_key_legend(AutoTrack);
}

void draw_panel_values() {
    const TrackLayout& t = track_layout;
    const TrackState& s = track_state;
    const int h = screen_geometry.text_height;
    char text[64];
    int x = t.live_value_x;
    int y = t.live_value_y;
    clear_screen_rect(x, y, x + VALUE_CLEAR_WIDTH, y + 2 * h - 1);
    if (s.star_x < 0.0) {
        std::snprintf(text, sizeof text, "%5s %5s", "-", "-");
        gr_out_text(x, y, text);
        gr_out_text(x, y + h, text);
    } else {
        std::snprintf(text, sizeof text, "%5.1lf %5.1lf", s.err_x * s.arcsec_per_pixel_x,
                      s.err_y * s.arcsec_per_pixel_y);
        gr_out_text(x, y, text);
        // The times the relays are closed for, to the hundredth.
        std::snprintf(text, sizeof text, "%5.2lf %5.2lf", correction_hundredths(s.corr_x) / 100.0,
                      correction_hundredths(s.corr_y) / 100.0);
        gr_out_text(x, y + h, text);
    }
    const int x2 = x + gr_text_width("123456");
    const int y2 = y + 2 * h;
    clear_screen_rect(x2, y2, x + VALUE_CLEAR_WIDTH, y2 + 2 * h - 1);
    std::snprintf(text, sizeof text, "%5ld", static_cast<long>(s.start_brightness));
    gr_out_text(x2, y2, text);
    std::snprintf(text, sizeof text, "%5ld", static_cast<long>(s.brightness));
    gr_out_text(x2, y2 + h, text);

    x = t.accum_value_x;
    y = t.accum_value_y;
    clear_screen_rect(x, y, x + VALUE_CLEAR_WIDTH, y + 3 * h - 1);
    // The running sums of squares are kept by subtraction and can dip just below 0.
    const double slots = ERROR_RING_SLOTS;
    std::snprintf(text, sizeof text, "%5.1lf %5.1lf", s.ring_sum_x * s.arcsec_per_pixel_x / slots,
                  s.ring_sum_y * s.arcsec_per_pixel_y / slots);
    gr_out_text(x, y, text);
    std::snprintf(text, sizeof text, "%5.1lf %5.1lf",
                  std::sqrt(std::max(s.ring_sum_sq_x, 0.0) / slots) * s.arcsec_per_pixel_x,
                  std::sqrt(std::max(s.ring_sum_sq_y, 0.0) / slots) * s.arcsec_per_pixel_y);
    gr_out_text(x, y + h, text);
    std::snprintf(text, sizeof text, "%5.1lf %5.1lf", s.seeing_x, s.seeing_y);
    gr_out_text(x, y + 2 * h, text);
}
