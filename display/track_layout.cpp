#include "display/track_layout.h"

#include "display/screen_geometry.h"
#include "platform/graphics.h"

TrackLayout track_layout;

namespace {

// A panel is as wide as the zoomed box: 4 x 32 + 1 image pixels by 4 x 26 + 1 lines.
constexpr int PANEL_PIXELS = 129;
constexpr int PANEL_LINES = 105;
// The graphs are 33 bars or points 3 pixels apart: 99 pixels wide.
constexpr int GRAPH_SPAN = 99;

int16_t to16(int v) { return static_cast<int16_t>(v); }

int16_t kind_graph_colour(int16_t kind, int16_t current) {
    switch (kind) {
    case VideoVga16:
    case VideoEga: return 4;
    case VideoCga:
    case VideoHercules: return 1;
    case VideoVga256: return 32;
    default: return current;
    }
}

} // namespace

int centred_text_x(const char* text, int left, int width) {
    return left + (width - gr_text_width(text)) / 2;
}

void lay_out_track_screen(TrackLayout& t, int16_t kind, int16_t x_scale, int16_t y_scale,
                          int text_height, int max_x, int16_t color_display) {
    t.graph_colour = kind_graph_colour(kind, t.graph_colour);
    t.live_width = t.accum_width = to16(x_scale * PANEL_PIXELS);
    const int cga_line = kind == VideoCga && color_display != 0 ? 1 : 0;
    t.live_height = t.accum_height = to16(y_scale * PANEL_LINES + cga_line);
    const int gap = (max_x - 2 * t.live_width) / 3;
    t.live_left = to16(gap & ~1);
    t.accum_left = to16((2 * gap + t.accum_width) & ~1);
    t.live_top = t.accum_top = to16(3 * text_height + 2);

    t.row_gap = to16(text_height + 5);
    const int tracks = t.accum_height - 3 * t.row_gap;
    t.profile_left = to16(t.accum_left + (t.accum_width - GRAPH_SPAN) / 2);
    t.profile_height = to16(tracks / 2);
    t.profile_base = to16(t.accum_top + t.row_gap + t.profile_height);
    t.et_left = to16(t.accum_left + (t.accum_width - x_scale * GRAPH_SPAN) / 2);
    t.et_half_height = to16(tracks / 4);
    t.et_base_x = to16(t.accum_top + t.row_gap + t.et_half_height);
    t.et_base_y = to16(t.et_base_x + t.row_gap + 2 * t.et_half_height);

    t.live_value_x = to16(centred_text_x(LIVE_HEADING, t.live_left, t.live_width) +
                          gr_text_width(LIVE_LABELS[0]));
    t.live_value_y = to16(t.live_top + t.live_height + 2 + text_height);
    t.accum_value_x = to16(centred_text_x(ACCUM_HEADING, t.accum_left, t.accum_width) +
                           gr_text_width(ACCUM_LABELS[0]));
    t.accum_value_y = to16(t.accum_top + t.accum_height + 2 + text_height);
}
