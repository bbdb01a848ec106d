// The row writers: one row of display levels onto the screen with the scale and dither
// of the video kind. Each kind shows one more step than it has colours: the 16-colour
// kinds dither four steps per colour in 2 x 2 cells, the two-colour kinds light 0 to 4
// dots of a 2 x 2 cell.
#include "core/settings.h"
#include "display/render.h"
#include "display/screen_geometry.h"
#include "platform/graphics.h"

#include <algorithm>

namespace {

constexpr int CGA_LAST_LINE = 164;

// CGA palette 1 in level order: black, magenta, cyan, white.
constexpr uint8_t CGA_COLOUR_OF_LEVEL[4] = {0, 2, 1, 3};

// Two-colour cells: the (left, right) dots of the top and the bottom row for levels 0-4.
struct DotPair {
    uint8_t left;
    uint8_t right;
};
constexpr DotPair TOP_DOTS[5] = {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 1}};
constexpr DotPair BOTTOM_DOTS[5] = {{0, 0}, {0, 0}, {0, 1}, {0, 1}, {1, 1}};

// The entries i of a row at x + i * width_per_entry that fall on the screen: [first, last).
struct Span {
    int first;
    int last;
};

Span on_screen(int x, int n, int width_per_entry) {
    const int screen_width = gr_max_x() + 1;
    const int first = x >= 0 ? 0 : (-x + width_per_entry - 1) / width_per_entry;
    const int last = std::min(n, (screen_width - x + width_per_entry - 1) / width_per_entry);
    return {first, std::max(first, last)};
}

// A pair of horizontally adjacent pixels; the right one may fall off the screen's last
// column (at x = last_x).
inline void put_pair(uint8_t* row, int x, int last_x, uint8_t left, uint8_t right) {
    row[x] = left;
    if (x < last_x) {
        row[x + 1] = right;
    }
}

void write_vga256(int x, int y, const uint8_t* levels, int n, int top) {
    uint8_t* row = gr_row(y);
    if (row == nullptr) {
        return;
    }
    const Span span = on_screen(x, n, 1);
    const auto top_level = static_cast<uint8_t>(top);
    for (int i = span.first; i < span.last; ++i) {
        row[x + i] = std::min(levels[i], top_level);
    }
}

// The 2 x 2 cell of each level: colours c and c + 1 with c = g >> 2, as many c + 1 as g & 3.
struct SixteenColourCell {
    uint8_t top_left, top_right, bottom_left, bottom_right;
};

SixteenColourCell sixteen_colour_cell(int g) {
    const auto c = static_cast<uint8_t>(g >> 2);
    const int k = g & 3;
    return {static_cast<uint8_t>(c + (k >= 1)), static_cast<uint8_t>(c + (k == 3)), c,
            static_cast<uint8_t>(c + (k >= 2))};
}

void write_sixteen_colour(int x, int y, const uint8_t* levels, int n, int top) {
    static SixteenColourCell cells[256];
    static bool cells_made = false;
    if (!cells_made) {
        for (int g = 0; g < 256; ++g) {
            cells[g] = sixteen_colour_cell(g);
        }
        cells_made = true;
    }
    uint8_t* upper = gr_row(y);
    uint8_t* lower = gr_row(y + 1);
    const Span span = on_screen(x, n, 2);
    const int last_x = gr_max_x();
    const auto top_level = static_cast<uint8_t>(top);
    for (int i = span.first; i < span.last; ++i) {
        const SixteenColourCell& cell = cells[std::min(levels[i], top_level)];
        if (upper != nullptr) {
            put_pair(upper, x + 2 * i, last_x, cell.top_left, cell.top_right);
        }
        if (lower != nullptr) {
            put_pair(lower, x + 2 * i, last_x, cell.bottom_left, cell.bottom_right);
        }
    }
}

void write_cga_colour(int x, int y, const uint8_t* levels, int n) {
    uint8_t* row = gr_row(y);
    if (row == nullptr) {
        return;
    }
    const Span span = on_screen(x, n, 1);
    for (int i = span.first; i < span.last; ++i) {
        row[x + i] = CGA_COLOUR_OF_LEVEL[std::min<int>(levels[i], 3)];
    }
}

void write_two_colour(int x, int y, const uint8_t* levels, int n, bool bottom_row) {
    uint8_t* upper = gr_row(y);
    uint8_t* lower = bottom_row ? gr_row(y + 1) : nullptr;
    const Span span = on_screen(x, n, 2);
    const int last_x = gr_max_x();
    for (int i = span.first; i < span.last; ++i) {
        const int g = std::min<int>(levels[i], 4);
        if (upper != nullptr) {
            put_pair(upper, x + 2 * i, last_x, TOP_DOTS[g].left, TOP_DOTS[g].right);
        }
        if (lower != nullptr) {
            put_pair(lower, x + 2 * i, last_x, BOTTOM_DOTS[g].left, BOTTOM_DOTS[g].right);
        }
    }
}

} // namespace

void write_row_at(int x, int line, const uint8_t* levels, int n) {
    const ScreenGeometry& g = screen_geometry;
    const int top = frame_layout.frame_top;
    switch (g.display_kind) {
    case VideoVga256: write_vga256(x, top + line, levels, n, g.top_level); break;
    case VideoVga16:
    case VideoEga: write_sixteen_colour(x, top + 2 * line, levels, n, g.top_level); break;
    case VideoCga:
        if (settings.Color_display == 0) {
            write_cga_colour(x, top + line, levels, n);
        } else if (line % 2 == 0) {
            // Even lines only, each covering its own row and the odd line's row below.
            write_two_colour(x, top + line, levels, n, line != CGA_LAST_LINE);
        }
        break;
    case VideoHercules: write_two_colour(x, top + 2 * line, levels, n, true); break;
    default: return;
    }
    gr_touch();
}

void write_row(int line, const uint8_t* levels, int n) {
    write_row_at(frame_layout.frame_left, line, levels, n);
}
