#include "display/crosshair_view.h"

#include "core/app.h"
#include "core/data_buffer.h"
#include "core/timing.h"
#include "display/box_measure.h"
#include "display/screen_geometry.h"
#include "display/status_blocks.h"
#include "display/view_moves.h"
#include "platform/graphics_marks.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

CrosshairState crosshair;

namespace {

enum Readout : int {
    ReadPixel,
    ReadValue,
    ReadMean,
    ReadMag,
    ReadDifMag,
    ReadSep,
    ReadAngle,
    ReadBoxSize,
    READOUT_COUNT,
};

struct ReadoutLabel {
    int text_row;
    const char* label;
};

constexpr ReadoutLabel READOUT_LABELS[READOUT_COUNT] = {
    {3, "Pixel:"},  {5, "Value   :"}, {6, "Sm-Value:"}, {8, "Mag.  :"},
    {9, "DifMag:"}, {11, "Sep. :"},   {12, "Angle:"},   {14, "Boxsize: "},
};

// The readout area's first and last text rows, cleared when the view ends.
constexpr int READOUT_FIRST_ROW = 3;
constexpr int READOUT_LAST_ROW = 15;

struct CrossKey {
    char key;
    int direction;
    int step;
};

constexpr CrossKey CROSS_MOVES[] = {
    {'8', MoveUp, 5},   {'i', MoveUp, 5},    {'2', MoveDown, 5},  {'m', MoveDown, 5},
    {'4', MoveLeft, 5}, {'j', MoveLeft, 5},  {'6', MoveRight, 5}, {'k', MoveRight, 5},
    {'I', MoveUp, 15},  {'M', MoveDown, 15}, {'J', MoveLeft, 15}, {'K', MoveRight, 15},
};

// The magnitude keys scale the response: 1.0965 is 0.10 magnitude, 1.00965 is 0.01.
struct ResponseKey {
    char key;
    double factor;
    bool divide;
};

constexpr ResponseKey RESPONSE_KEYS[] = {
    {'=', 1.0965, false},
    {'-', 1.0965, true},
    {'+', 1.00965, false},
    {'_', 1.00965, true},
};

struct ScreenPoint {
    int x;
    int y;
};

ScreenPoint screen_of(int x, int line) {
    const ScreenGeometry& g = screen_geometry;
    return {x * g.x_scale + g.image_left, line * g.y_scale + g.image_top};
}

// The cross's unit in both directions is one image line's height.
int cross_unit() { return screen_geometry.y_scale; }

// The screen rectangle the image covers.
struct ScreenArea {
    int left;
    int top;
    int right;
    int bottom;
};

// The guide lines of the cross: one screen pixel wide, through the middle of its arms across
// the whole image, so that the cross is found at a glance on a noisy picture. They stop
// GUIDE_GAP_CELLS cells short of the arms' ends, which leaves the star under the cross in
// view.
constexpr int GUIDE_GAP_CELLS = 3;

struct GuideLines {
    ScreenArea area;
    int row;    // of the line across
    int column; // of the line down
    int gap_left;
    int gap_right;
    int gap_top;
    int gap_bottom;
};

GuideLines guide_lines(ScreenPoint p) {
    const ScreenGeometry& g = screen_geometry;
    const int u = cross_unit();
    const ScreenArea area = {
        .left = g.image_left,
        .top = g.image_top,
        .right = std::min(g.image_left + IMAGE_WIDTH * g.x_scale - 1, gr_max_x()),
        .bottom = std::min(g.image_top + IMAGE_LINES * g.y_scale - 1, gr_max_y()),
    };
    const int reach = (2 + GUIDE_GAP_CELLS) * u; // from the cross's first cell to a gap's end
    return {
        .area = area,
        .row = p.y + (u - 1) / 2,
        .column = p.x + (u - 1) / 2,
        .gap_left = p.x - reach,
        .gap_right = p.x + u - 1 + reach,
        .gap_top = p.y - reach,
        .gap_bottom = p.y + u - 1 + reach,
    };
}

// A piece of a guide line in the fill colour, and its pixels for the record of marks;
// nothing when it is empty (the cross at the image's edge).
void guide_bar(int left, int top, int right, int bottom, std::vector<MarkPoint>& marks) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, gr_max_x());
    bottom = std::min(bottom, gr_max_y());
    if (left > right || top > bottom) {
        return;
    }
    gr_bar(left, top, right, bottom);
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            marks.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
        }
    }
}

// Readout values end before the cross's saved block can reach when the cross is at pixel 0,
// so that clearing a value never cuts into the cross.
int readout_right() {
    const ScreenGeometry& g = screen_geometry;
    return std::min(g.image_left - g.x_scale, g.image_left - 2 * cross_unit() - 1);
}

// Draws a value after its label, clearing its line up to the readout's right edge first (a
// shorter value leaves nothing of a longer one) and cutting off characters that would not
// fit.
void draw_value(int readout, const char* text) {
    const int h = screen_geometry.text_height;
    const int x = crosshair.label_width[readout];
    const int y = READOUT_LABELS[readout].text_row * h;
    const int right = readout_right();
    clear_screen_rect(x, y, right, y + h);
    const int room = std::max(0, (right - x + 1) / std::max(1, gr_text_width("0")));
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.*s", room, text);
    gr_out_text(x, y, shown);
}

void blank_value(int readout) { draw_value(readout, ""); }

int box_size() { return app.crosshair_box_size; }

int sample_under_cross() { return ImageBuffer[app.crosshair_line * IMAGE_WIDTH + app.crosshair_x]; }

void take_background_sum() {
    crosshair.background_sum = static_cast<int16_t>(
        box_sum(ImageBuffer, crosshair.background_x, crosshair.background_y, box_size()));
}

void refresh_readouts() {
    update_readout();
    update_photometry();
}

void set_reference_to_cross() {
    crosshair.ref_x = app.crosshair_x;
    crosshair.ref_y = app.crosshair_line;
}

bool handle_character(int key) {
    for (const CrossKey& k : CROSS_MOVES) {
        if (key == k.key) {
            move_cross(k.direction, k.step);
            return true;
        }
    }
    for (const ResponseKey& k : RESPONSE_KEYS) {
        if (key == k.key) {
            const double r = data_buffer.response;
            data_buffer.response = static_cast<float>(k.divide ? r / k.factor : r * k.factor);
            data_buffer.modified = 1;
            data_buffer.response_area = data_buffer.response * data_buffer.aperture_area;
            refresh_readouts();
            return true;
        }
    }
    switch (key) {
    case 'S':
    case 's':
        set_reference_to_cross();
        refresh_readouts();
        return true;
    case 'C':
    case 'c': centroid(); return true;
    case 'B':
    case 'b':
        crosshair.background_x = app.crosshair_x;
        crosshair.background_y = app.crosshair_line;
        take_background_sum();
        refresh_readouts();
        return true;
    case 'T':
    case 't':
        app.crosshair_box_size = static_cast<uint8_t>(next_box_size(box_size()));
        draw_box_size();
        if (crosshair.background_x >= 0) {
            take_background_sum();
        }
        refresh_readouts();
        return true;
    default: return false;
    }
}

void end_view() {
    restore_under_cross(app.crosshair_x, app.crosshair_line);
    const int h = screen_geometry.text_height;
    clear_screen_rect(0, READOUT_FIRST_ROW * h,
                      screen_geometry.image_left - screen_geometry.x_scale, READOUT_LAST_ROW * h);
}

} // namespace

void format_magnitude(float magnitude, char (&text)[16]) {
    std::snprintf(text, sizeof text, "%#5.2f", static_cast<double>(magnitude));
}

void format_arc_value(bool known, float value, char (&text)[16]) {
    if (known) {
        std::snprintf(text, sizeof text, "%#8.2f", static_cast<double>(value));
    } else {
        std::snprintf(text, sizeof text, "%8s", "--.--");
    }
}

void draw_cross(int x, int line) {
    const ScreenPoint p = screen_of(x, line);
    const int u = cross_unit();
    const GuideLines g = guide_lines(p);
    gr_get_image(g.area.left, g.row, g.area.right, g.row, crosshair.guide_row_save);
    gr_get_image(g.column, g.area.top, g.column, g.area.bottom, crosshair.guide_column_save);
    gr_get_image(p.x - 2 * u, p.y - 2 * u, p.x + 3 * u - 1, p.y + 3 * u - 1, crosshair.cross_save);
    clear_screen_rect(p.x - u, p.y - u, p.x + 2 * u - 1, p.y + 2 * u - 1);
    gr_set_fill_style(GR_SOLID_FILL, screen_geometry.max_colour);
    gr_bar(p.x - 2 * u, p.y, p.x + 3 * u - 1, p.y + u - 1);
    gr_bar(p.x, p.y - 2 * u, p.x + u - 1, p.y + 3 * u - 1);
    std::vector<MarkPoint> marks;
    guide_bar(g.area.left, g.row, g.gap_left - 1, g.row, marks);
    guide_bar(g.gap_right + 1, g.row, g.area.right, g.row, marks);
    guide_bar(g.column, g.area.top, g.column, g.gap_top - 1, marks);
    guide_bar(g.column, g.gap_bottom + 1, g.column, g.area.bottom, marks);
    gr_set_fill_style(GR_EMPTY_FILL, 0);
    // A front end that shows the screen reduced (the terminal) draws the guide lines over
    // its picture, where the average of a cell would lose them; the cross itself and the
    // star under it are left to the picture.
    crosshair.cross_marks = marks;
    graphics_mark_drawn(std::move(marks));
}

void restore_under_cross(int x, int line) {
    const ScreenPoint p = screen_of(x, line);
    const int u = cross_unit();
    const GuideLines g = guide_lines(p);
    graphics_mark_erases(crosshair.cross_marks);
    crosshair.cross_marks.clear();
    gr_put_image(g.area.left, g.row, crosshair.guide_row_save);
    gr_put_image(g.column, g.area.top, crosshair.guide_column_save);
    gr_put_image(p.x - 2 * u, p.y - 2 * u, crosshair.cross_save);
}

void update_readout() {
    const int n = box_size();
    crosshair.star_sum = box_sum(ImageBuffer, app.crosshair_x, app.crosshair_line, n);
    const int32_t m10 = box_mean_tenths(crosshair.star_sum, n);
    char text[32];
    std::snprintf(text, sizeof text, "%3d, %3d", app.crosshair_x + 1, app.crosshair_line + 1);
    draw_value(ReadPixel, text);
    std::snprintf(text, sizeof text, "%3d", sample_under_cross());
    draw_value(ReadValue, text);
    std::snprintf(text, sizeof text, "%3d.%1d", static_cast<int>(m10 / 10),
                  static_cast<int>(m10 % 10));
    draw_value(ReadMean, text);
    for (int r = ReadMag; r <= ReadAngle; ++r) {
        blank_value(r);
    }
}

void update_photometry() {
    PhotometryInput in;
    in.exposure_time = data_buffer.exposure_time;
    in.response_area = data_buffer.response_area;
    in.star_sum = crosshair.star_sum;
    in.background_sum = crosshair.background_sum;
    in.box_size = box_size();
    in.scale = crosshair.scale;
    in.cross_x = app.crosshair_x;
    in.cross_y = app.crosshair_line;
    in.ref_x = crosshair.ref_x;
    in.ref_y = crosshair.ref_y;
    const Photometry p = measure_photometry(in);
    char text[16];
    format_magnitude(p.magnitude, text);
    draw_value(ReadMag, text);
    format_magnitude(p.difference_magnitude, text);
    draw_value(ReadDifMag, text);
    format_arc_value(p.separation_known, p.separation, text);
    draw_value(ReadSep, text);
    format_arc_value(p.separation_known, p.angle, text);
    draw_value(ReadAngle, text);
    crosshair.shown = p;
    crosshair.photometry_due = false;
}

void move_cross(int direction, int step) {
    const int old_x = app.crosshair_x;
    const int old_line = app.crosshair_line;
    int x = old_x;
    int line = old_line;
    switch (direction) {
    case MoveUp: line = std::max(line - step, 0); break;
    case MoveDown: line = std::min(line + step, IMAGE_LINES - 1); break;
    case MoveLeft: x = std::max(x - step, 0); break;
    case MoveRight: x = std::min(x + step, IMAGE_WIDTH - 1); break;
    default: return;
    }
    if (x == old_x && line == old_line) {
        return;
    }
    restore_under_cross(old_x, old_line);
    app.crosshair_x = static_cast<int16_t>(x);
    app.crosshair_line = static_cast<int16_t>(line);
    draw_cross(x, line);
    update_readout();
    crosshair.photometry_due = true;
    crosshair.readout_time = tick_count();
}

void centroid() {
    const CentroidOffset d = centroid_offset(ImageBuffer, app.crosshair_x, app.crosshair_line,
                                             box_size(), crosshair.background_sum);
    crosshair.ref_x = static_cast<int16_t>(app.crosshair_x + d.dx);
    crosshair.ref_y = static_cast<int16_t>(app.crosshair_line + d.dy);
    refresh_readouts();
}

void draw_box_size() {
    char text[16];
    std::snprintf(text, sizeof text, "%2dx%2d", box_size(), box_size());
    draw_value(ReadBoxSize, text);
}

void crosshair_begin() {
    crosshair.background_sum = 0;
    crosshair.scale = image_scale(data_buffer.focal_length);
    set_reference_to_cross();
    crosshair.background_x = -1;
    crosshair.background_y = -1;
    const int h = screen_geometry.text_height;
    for (int r = 0; r < READOUT_COUNT; ++r) {
        gr_out_text(0, READOUT_LABELS[r].text_row * h, READOUT_LABELS[r].label);
        crosshair.label_width[r] = static_cast<uint8_t>(gr_text_width(READOUT_LABELS[r].label));
    }
    update_readout();
    draw_box_size();
    update_photometry();
    draw_cross(app.crosshair_x, app.crosshair_line);
}

uint32_t crosshair_wait_ms(uint32_t idle_ms) {
    if (!crosshair.photometry_due) {
        return idle_ms;
    }
    const uint32_t waited = tick_count() - crosshair.readout_time;
    if (waited >= PHOTOMETRY_DELAY_TICKS) {
        return 0;
    }
    const uint64_t ticks_left = PHOTOMETRY_DELAY_TICKS - waited;
    const uint64_t ms = (ticks_left * TICK_DIVISOR * 1000 + TICK_CLOCK_HZ - 1) / TICK_CLOCK_HZ;
    return static_cast<uint32_t>(std::min<uint64_t>(ms, idle_ms));
}

int crosshair_poll() {
    if (kbd_hit()) {
        const int key = kbd_read();
        if (key == 0) {
            const ViewMove move = arrow_move(kbd_read());
            if (move.step != 0) {
                move_cross(move.direction, move.step);
            } else {
                con_bell();
            }
        } else if (key == KEY_ESC) {
            end_view();
            return 1;
        } else if (!handle_character(key)) {
            con_bell();
        }
    }
    const uint32_t now = tick_count();
    if (crosshair.photometry_due && now - crosshair.readout_time >= PHOTOMETRY_DELAY_TICKS) {
        update_photometry();
        crosshair.readout_time = now;
    }
    return 0;
}
