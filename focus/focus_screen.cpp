#include "focus/focus_screen.h"

#include "core/app.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "display/screen_geometry.h"
#include "display/status_blocks.h"
#include "display/track_layout.h"
#include "focus/focus_geometry.h"
#include "platform/graphics.h"

#include <cstdio>

namespace {

constexpr int FOCUS_STATUS_RIGHT = 110;
constexpr int PEAK_LABELS_RIGHT = 100;
constexpr int PEAK_VALUES_WIDTH = 30;
constexpr int PEAK_LABEL_CHARACTERS = 6;
// The frame names after "Frame:", by Settings.Focus_frame_mode.
constexpr const char* FRAME_NAMES[] = {"Full", "Half",  "Quarter",  "Low-Res",
                                       "Spot", "Track", "AutoTrack"};
// Drawn over the image area: its lines 1-163 (the sensor's first and last are never shown).
constexpr int FIRST_SHOWN_LINE = 1;
constexpr int LAST_SHOWN_LINE = 163;
// The locate box outlines: the quarter box 82 lines tall as drawn, the track box 28.
constexpr int QUARTER_OUTLINE_LINES = 82;
constexpr int TRACK_OUTLINE_LINES = 28;
// The Spot frame's clearing: 26 lines, one more for the origins 1-137, then one more pixel
// row while the height stays below 138.
constexpr int SPOT_CLEAR_LINES = 26;
constexpr int SPOT_LAST_FULL_ORIGIN = 137;
constexpr int SPOT_CLEAR_HEIGHT_LIMIT = 138;

int text_row_y(int row) { return row * screen_geometry.text_height; }

const char* frame_name(int16_t mode) {
    constexpr int count = sizeof FRAME_NAMES / sizeof FRAME_NAMES[0];
    return mode >= 0 && mode < count ? FRAME_NAMES[mode] : "";
}

int screen_x_of_pixel(int pixel) {
    return screen_geometry.image_left + pixel * screen_geometry.x_scale;
}

int screen_y_of_line(int line) {
    return screen_geometry.image_top + line * screen_geometry.y_scale;
}

} // namespace

void draw_focus_status() {
    const int h = screen_geometry.text_height;
    clear_screen_rect(0, h, FOCUS_STATUS_RIGHT, 4 * h - 1);
    char line[32];
    std::snprintf(line, sizeof line, "Frame:%s", frame_name(settings.Focus_frame_mode));
    gr_out_text(0, h, line);
    std::snprintf(line, sizeof line, "Update:%s",
                  settings.Focus_delay == UPDATE_MANUAL ? "Man." : "Auto");
    gr_out_text(0, 2 * h, line);
    if (settings.Focus_frame_mode == FRAME_TRACK || settings.Focus_frame_mode == FRAME_AUTOTRACK) {
        gr_out_text(0, 3 * h, settings.Focus_zoom != 0 ? "Zoomed" : "Unzoomed");
    }
}

void draw_peak_labels(int row, int show) {
    const int h = screen_geometry.text_height;
    const int y = text_row_y(row);
    clear_screen_rect(0, y, PEAK_LABELS_RIGHT, y + 3 * h - 1);
    if (show != 1) {
        return;
    }
    gr_out_text(0, y, "Peak: ");
    gr_out_text(0, y + h, "   X: ");
    gr_out_text(0, y + 2 * h, "   Y: ");
    focus.peak_value_x = static_cast<int16_t>(PEAK_LABEL_CHARACTERS * gr_text_width(" "));
}

void draw_peak_values(int row, const CameraPeak& peak) {
    if (focus.focus_state == FocusAutoTrackLocated) {
        return;
    }
    const int h = screen_geometry.text_height;
    const int x = focus.peak_value_x;
    const int y = text_row_y(row);
    clear_screen_rect(x, y, x + PEAK_VALUES_WIDTH, y + 3 * h - 1);
    const int values[3] = {peak.value, peak.x + 1, peak.line + 1};
    for (int i = 0; i < 3; ++i) {
        char text[8];
        std::snprintf(text, sizeof text, "%3d", values[i]);
        gr_out_text(x, y + i * h, text);
    }
}

void clear_image_area() {
    const ScreenGeometry& g = screen_geometry;
    clear_screen_rect(g.image_left, screen_y_of_line(FIRST_SHOWN_LINE),
                      screen_x_of_pixel(IMAGE_WIDTH) - 1,
                      screen_y_of_line(LAST_SHOWN_LINE + 1) - 1);
}

void draw_frame_border() {
    const ScreenGeometry& g = screen_geometry;
    gr_set_colour(g.max_colour);
    if (focus.focus_state == FocusAutoTrackLocated) {
        const TrackLayout& t = track_layout;
        gr_rectangle(t.live_left - 1, t.live_top - 1, t.live_left + t.live_width,
                     t.live_top + t.live_height);
        return;
    }
    gr_rectangle(g.image_left - 1, screen_y_of_line(FIRST_SHOWN_LINE) - 1,
                 screen_x_of_pixel(IMAGE_WIDTH), screen_y_of_line(LAST_SHOWN_LINE + 1));
}

void clear_spot_area(int pixel, int line) {
    const ScreenGeometry& g = screen_geometry;
    int h = SPOT_CLEAR_LINES * g.y_scale - 1;
    if (line == 0) {
        line = 1;
    }
    if (line >= 1 && line <= SPOT_LAST_FULL_ORIGIN) {
        h += g.y_scale;
    }
    if (h < SPOT_CLEAR_HEIGHT_LIMIT) {
        h += 1;
    }
    const int left = pixel * g.x_scale + g.image_left;
    const int top = line * g.y_scale + g.image_top;
    clear_screen_rect(left, top, left + TRACK_PIXELS * g.x_scale - 1, top + h);
}

void draw_locate_box(int pixel, int line) {
    const ScreenGeometry& g = screen_geometry;
    const bool big = focus.locate_big != 0;
    const int w = (big ? QUARTER_PIXELS : TRACK_PIXELS) * g.x_scale - 1;
    const int h = (big ? QUARTER_OUTLINE_LINES : TRACK_OUTLINE_LINES) * g.y_scale - 1;
    gr_set_write_mode(GR_XOR_PUT);
    gr_set_colour(g.max_colour);
    gr_move_to(screen_x_of_pixel(pixel), screen_y_of_line(line));
    gr_line_rel(w, 0);
    gr_line_rel(0, h);
    gr_line_rel(-w, 0);
    gr_line_rel(0, -h);
    gr_set_write_mode(GR_COPY_PUT);
}

void locate_begin() {
    const int16_t mode = settings.Focus_frame_mode;
    BoxOrigin origin;
    if (mode == FRAME_TRACK || mode == FRAME_AUTOTRACK) {
        focus.locate_big = 0;
        origin = limit_box_origin(0, settings.Track_line_start, settings.Track_pixel_start);
    } else {
        focus.locate_big = 1;
        origin = limit_box_origin(1, settings.Focus_line_start, settings.Focus_pixel_start);
    }
    focus.locate_line = origin.line;
    focus.locate_pixel = origin.pixel;
    draw_locate_box(focus.locate_pixel, focus.locate_line);
}

void locate_move(int key) {
    const BoxOrigin old = {focus.locate_line, focus.locate_pixel};
    const BoxOrigin moved = moved_box_origin(focus.locate_big, old, key);
    if (moved.line == old.line && moved.pixel == old.pixel) {
        return;
    }
    draw_locate_box(old.pixel, old.line);
    focus.locate_line = moved.line;
    focus.locate_pixel = moved.pixel;
    draw_locate_box(moved.pixel, moved.line);
}
