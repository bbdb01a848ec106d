// Drawing the image: the frame line by line through the row pipeline, and the
// autoguiding box with its error circle.
#include "display/render.h"

#include "core/app.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "core/track_box.h"
#include "display/screen_geometry.h"
#include "display/track_layout.h"
#include "platform/graphics.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int FIRST_SENSOR_LINE = 0;
constexpr int LAST_SENSOR_LINE = IMAGE_LINES - 1;
constexpr int ZOOMED_BOX_PIXELS = 4 * (TRACK_BOX_PIXELS - 1) + 1; // 129
constexpr int ZOOMED_BOX_LINES = 4 * (TRACK_BOX_LINES - 1) + 1;   // 105

// Row buffers: the row being built and a second one for the steps that need their input
// kept (smoothing reads three rows, stretching reads the row it replaces).
struct RowBuffers {
    uint8_t row[MAX_ROW_ENTRIES + 1] = {};
    uint8_t work[MAX_ROW_ENTRIES + 1] = {};
    uint8_t box_above[ZOOMED_BOX_PIXELS] = {};
    uint8_t box_below[ZOOMED_BOX_PIXELS] = {};
};

RowBuffers rows;

// The four interpolated steps between a and b: a, 1/4, 1/2 and 3/4 of the way, rounded.
inline uint8_t quarter_step(int a, int b, int step) {
    switch (step) {
    case 0: return static_cast<uint8_t>(a);
    case 1: return static_cast<uint8_t>((3 * a + b + 2) >> 2);
    case 2: return static_cast<uint8_t>((a + b + 1) >> 1);
    default: return static_cast<uint8_t>((a + 3 * b + 2) >> 2);
    }
}

// 33 levels widened to 129 by the quarter steps between neighbours.
void widen_box_row(const uint8_t* levels, uint8_t* out) {
    for (int k = 0; k < TRACK_BOX_PIXELS - 1; ++k) {
        for (int step = 0; step < 4; ++step) {
            out[4 * k + step] = quarter_step(levels[k], levels[k + 1], step);
        }
    }
    out[ZOOMED_BOX_PIXELS - 1] = levels[TRACK_BOX_PIXELS - 1];
}

void box_row_levels(int row, int32_t low, int32_t range, uint8_t* out) {
    const int top = screen_geometry.top_level;
    for (int c = 0; c < TRACK_BOX_PIXELS; ++c) {
        const int64_t v = (static_cast<int64_t>(track_state.accum_box[row][c]) - low) * top / range;
        out[c] = static_cast<uint8_t>(std::clamp<int64_t>(v + 1, 0, top));
    }
}

} // namespace

void stretch_row(const uint8_t* levels, int count, int width, uint8_t* out) {
    if (count < 2 || width < 2) {
        std::memcpy(out, levels, static_cast<size_t>(std::min(count, width)));
        return;
    }
    // The step past the last entry reads one more, multiplied by 0.
    uint8_t source[MAX_ROW_ENTRIES + 1];
    std::memcpy(source, levels, static_cast<size_t>(count));
    source[count] = 0;
    const int32_t span = width - 1;
    int k = 0;
    int32_t a = 0;
    for (int j = 0; j < width; ++j) {
        const int32_t t0 = source[k];
        const int32_t t1 = source[k + 1];
        out[j] = static_cast<uint8_t>(t0 + ((t1 - t0) * a + span / 2) / span);
        a += count - 1;
        while (a >= span) {
            ++k;
            a -= span;
        }
    }
}

void render_row(int line, int count, int premapped) {
    if (line < 0 || line >= IMAGE_LINES || count <= 0) {
        return;
    }
    count = std::min(count, IMAGE_WIDTH);
    const uint8_t* base = premapped != 0 ? render_buffer : ImageBuffer;
    if (base == nullptr) {
        return;
    }
    const uint8_t* source = base + line * IMAGE_WIDTH;
    if (view_options.smoothing != 0) {
        const uint8_t* above = line == FIRST_SENSOR_LINE ? source : source - IMAGE_WIDTH;
        const uint8_t* below = line == LAST_SENSOR_LINE ? source : source + IMAGE_WIDTH;
        smooth_row(above, source, below, count, rows.work);
        source = rows.work;
    }
    if (premapped != 0) {
        std::memcpy(rows.row, source, static_cast<size_t>(count));
    } else {
        map_row_contrast(source, count, rows.row);
    }
    if (view_options.negative != 0) {
        const auto top = static_cast<uint8_t>(screen_geometry.top_level);
        for (int i = 0; i < count; ++i) {
            rows.row[i] = static_cast<uint8_t>(top - std::min(rows.row[i], top));
        }
    }
    int n = count;
    if (view_options.resample) {
        std::memcpy(rows.work, rows.row, static_cast<size_t>(count));
        n = std::clamp<int>(frame_layout.draw_width, 1, MAX_ROW_ENTRIES);
        stretch_row(rows.work, count, n, rows.row);
    }
    write_row(line, rows.row, n);
}

void render_image() {
    compute_frame_layout();
    const FrameLayout& f = frame_layout;
    const bool focus_frame = app.focus_active != 0 && focus.focus_state != FocusTrackLocated &&
                             focus.focus_state != FocusAutoTrackLocated;
    if (focus_frame) {
        // The sensor's first and last lines are never shown in focus mode.
        for (int n = 0; n < f.frame_lines; ++n) {
            const int sensor_line = focus.window_line + n;
            if (sensor_line != FIRST_SENSOR_LINE && sensor_line != LAST_SENSOR_LINE) {
                render_row(n, f.frame_pixels, 0);
            }
        }
    } else if (render_buffer == nullptr) {
        for (int n = 0; n < f.frame_lines; ++n) {
            render_row(n, f.frame_pixels, 0);
        }
    } else {
        map_contrast();
        for (int n = 0; n < f.frame_lines; ++n) {
            render_row(n, f.frame_pixels, 1);
        }
    }
}

void render_track_box(int top, int left, int32_t low, int32_t high, int zoom) {
    const int32_t range = high > low ? high - low : 1;
    const int first_line = top - frame_layout.frame_top;
    if (zoom == 0) {
        uint8_t levels[TRACK_BOX_PIXELS];
        for (int i = 0; i < TRACK_BOX_LINES; ++i) {
            box_row_levels(i, low, range, levels);
            write_row_at(left, first_line + i, levels, TRACK_BOX_PIXELS);
        }
    } else {
        uint8_t levels[TRACK_BOX_PIXELS];
        uint8_t line[ZOOMED_BOX_PIXELS];
        box_row_levels(0, low, range, levels);
        widen_box_row(levels, rows.box_above);
        for (int j = 0; j < TRACK_BOX_LINES - 1; ++j) {
            box_row_levels(j + 1, low, range, levels);
            widen_box_row(levels, rows.box_below);
            for (int step = 0; step < 4; ++step) {
                for (int x = 0; x < ZOOMED_BOX_PIXELS; ++x) {
                    line[x] = quarter_step(rows.box_above[x], rows.box_below[x], step);
                }
                write_row_at(left, first_line + 4 * j + step, line, ZOOMED_BOX_PIXELS);
            }
            std::memcpy(rows.box_above, rows.box_below, sizeof rows.box_above);
        }
        write_row_at(left, first_line + ZOOMED_BOX_LINES - 1, rows.box_above, ZOOMED_BOX_PIXELS);
    }
    if (settings.Show_accum_mode == 1 && settings.Error_diam > 0) {
        draw_track_circle(1);
    }
}

// The circle lies over the accumulated image, whose floor is dark and whose star is
// bright, or over the black of the XY Scatter: it is drawn in the brightest colour with a
// black ring just outside, which shows against any part of the image in every palette
// (the NiteVision EGA palette shows most levels in one red).
void draw_track_circle(int draw) {
    if (settings.Error_diam <= 0) {
        return;
    }
    // The radii are in screen pixels at the image's scale; the zoomed box is four times
    // larger. The XY Scatter's crosses lie 4 screen pixels from the centre for each pixel
    // (line) of error, whatever the scale: its circle is drawn to their scale.
    const ScreenGeometry& g = screen_geometry;
    double factor_x = 1.0;
    double factor_y = 1.0;
    if (settings.Show_accum_mode == 3) {
        factor_x = 4.0 / g.x_scale;
        factor_y = 4.0 / g.y_scale;
    } else if (settings.Focus_zoom != 0) {
        factor_x = factor_y = 4.0;
    }
    const int max_colour = g.max_colour;
    const TrackLayout& t = track_layout;
    const int x = t.accum_left + t.accum_width / 2;
    const int y = t.accum_top + t.accum_height / 2;
    const int rx = static_cast<int>(factor_x * track_state.circle_radius_x);
    const int ry = static_cast<int>(factor_y * track_state.circle_radius_y);
    gr_set_colour(0);
    gr_ellipse(x, y, 0, 360, rx + 1, ry + 1);
    gr_set_colour(draw != 0 ? max_colour : 0);
    gr_ellipse(x, y, 0, 360, rx, ry);
    gr_set_colour(max_colour);
}
