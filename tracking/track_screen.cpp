// The AutoTrack screen's layout, and for now the accumulated box as its only graph: the
// panel numbers and the other graphs are not drawn yet, and Esc is its only key.
#include "tracking/track_screen.h"

#include "core/app.h"
#include "core/data_buffer.h"
#include "core/settings.h"
#include "core/track_box.h"
#include "display/render.h"
#include "display/screen_geometry.h"
#include "display/status_blocks.h"
#include "display/track_layout.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "tracking/accumulate.h"

namespace {

constexpr int GRAPH_INTEGRATED = 1;
constexpr int GRAPH_XY_SCATTER = 3;
// The zoomed box: 4 x 32 + 1 pixels by 4 x 26 + 1 lines.
constexpr int ZOOMED_BOX_PIXELS = 129;
constexpr int ZOOMED_BOX_LINES = 105;

void lay_out_panels() {
    const ScreenGeometry& g = screen_geometry;
    TrackLayout& t = track_layout;
    t.live_width = t.accum_width = static_cast<int16_t>(g.x_scale * ZOOMED_BOX_PIXELS);
    int height = g.y_scale * ZOOMED_BOX_LINES;
    if (g.display_kind == VideoCga && settings.Color_display != 0) {
        height += 1;
    }
    t.live_height = t.accum_height = static_cast<int16_t>(height);
    const int gap = (gr_max_x() - 2 * t.live_width) / 3;
    t.live_left = static_cast<int16_t>(gap & ~1);
    t.accum_left = static_cast<int16_t>((2 * gap + t.accum_width) & ~1);
    t.live_top = t.accum_top = static_cast<int16_t>(3 * g.text_height + 2);
}

void frame_panel(int left, int top, int width, int height) {
    gr_rectangle(left - 1, top - 1, left + width, top + height);
}

void title_panel(const char* title, int left, int width, int top) {
    gr_out_text(left + (width - gr_text_width(title)) / 2, top - screen_geometry.text_height - 2,
                title);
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
    TrackState& t = track_state;
    const double angle = settings.Focal_length * 25.4 * settings.Error_diam * 4.848137e-6;
    t.circle_radius_x = angle * (g.x_scale * 0.5) / PIXEL_WIDTH_MM;
    if (t.circle_radius_x >= 16.0) {
        t.circle_radius_x = 14.0;
    }
    t.circle_radius_y = angle * (g.y_scale * 0.5) / PIXEL_HEIGHT_MM;
    if (t.circle_radius_y >= 13.0) {
        t.circle_radius_y = 11.0;
    }
}

void track_screen_begin() {
    const TrackLayout& t = track_layout;
    gr_set_fill_style(0, 0);
    clear_screen_rect(0, 0, gr_max_x(), gr_max_y());
    lay_out_panels();
    place_live_box();
    gr_set_line_thickness(1);
    gr_set_colour(gr_max_colour());
    frame_panel(t.live_left, t.live_top, t.live_width, t.live_height);
    frame_panel(t.accum_left, t.accum_top, t.accum_width, t.accum_height);
    track_state.arcsec_per_pixel_x = arcsec_per_pixel(PIXEL_WIDTH_MM, settings.Focal_length);
    track_state.arcsec_per_pixel_y = arcsec_per_pixel(PIXEL_HEIGHT_MM, settings.Focal_length);
    compute_error_circle();
    title_panel("Instantaneous", t.live_left, t.live_width, t.live_top);
    title_panel("Accumulated", t.accum_left, t.accum_width, t.accum_top);
    if (settings.Show_accum_mode == GRAPH_INTEGRATED ||
        settings.Show_accum_mode == GRAPH_XY_SCATTER) {
        draw_track_circle(1);
    }
    draw_key_legend(AutoTrack);
}

void draw_panel_values() {}

void update_accum_graph() {
    const ScreenGeometry& g = screen_geometry;
    const TrackLayout& t = track_layout;
    const TrackState& s = track_state;
    if (settings.Show_accum_mode != GRAPH_INTEGRATED) {
        return;
    }
    if (settings.Focus_zoom != 0) {
        render_track_box(t.accum_top, t.accum_left, s.accum_min, s.accum_max, 1);
    } else {
        render_track_box(t.accum_top + (t.accum_height - TRACK_BOX_LINES * g.y_scale) / 2,
                         t.accum_left + (t.accum_width - TRACK_BOX_PIXELS * g.x_scale) / 2,
                         s.accum_min, s.accum_max, 0);
    }
}

int track_poll_key() {
    if (!kbd_hit()) {
        return 0;
    }
    const int key = kbd_read();
    if (key == 0) {
        kbd_read();
        con_bell();
        return 0;
    }
    if (key == KEY_ESC) {
        data_buffer.data_present = 0;
        return 1;
    }
    con_bell();
    return 0;
}
