/*
 * Brings a picture of the screen up to date and reports which rectangles of it changed.
 * ShownScreen remembers what was last drawn: cells and cursor in text mode, colour numbers and
 * colours in graphics mode. A change of mode or size starts both the memory and the picture over.
 * After that, generation counters let an unchanged screen return early, and otherwise the contents
 * are compared with the memory. The same ShownScreen and picture must therefore be passed together
 * on each call.
 */
#include "platform/screen_changes.h"

#include "platform/graphics.h"

#include <algorithm>
#include <cstring>

namespace {

// Changed spans, one a row, gathered into rectangles: rows that follow one another with
// changes become one rectangle as wide as all their spans together.
struct RectGatherer {
    std::vector<PictureRect> rects;
    // A value of -1 means that no rectangle is open.
    int first_row = -1;
    int last_row = -1;
    int left = 0;
    int right = 0; // one past

    // Rows must come in rising order. Row 3 with span 8 to 16 and row 4 with 24 to 40 join into
    // one rectangle at x 8, y 3, 32 wide and 2 high; a skipped row starts a new one.
    void add(int row, int span_left, int span_right) {
        if (first_row >= 0 && row == last_row + 1) {
            last_row = row;
            left = std::min(left, span_left);
            right = std::max(right, span_right);
            return;
        }
        flush();
        first_row = last_row = row;
        left = span_left;
        right = span_right;
    }

    // Has to follow the last add, or the open rectangle is lost; with none open it does nothing.
    void flush() {
        if (first_row >= 0) {
            rects.push_back({left, first_row, right - left, last_row - first_row + 1});
            first_row = -1;
        }
    }
};

bool cells_equal(const TextCell& a, const TextCell& b) { return a.ch == b.ch && a.attr == b.attr; }

void start_over(ShownScreen& shown, ScreenPicture& picture, bool graphics_screen) {
    shown = ShownScreen{};
    shown.graphics = graphics_screen;
    picture.width = graphics_screen ? graphics.width : TEXT_PICTURE_WIDTH;
    picture.height = graphics_screen ? graphics.height : TEXT_PICTURE_HEIGHT;
    picture.pixels.assign(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height),
                          0);
    shown.width = picture.width;
    shown.height = picture.height;
}

// The cells to redraw: those whose character or colours changed, and the cells the cursor
// leaves and enters (or blinks or changes shape in).
std::vector<PictureRect> update_text(ShownScreen& shown, ScreenPicture& picture, bool cursor_on,
                                     bool all) {
    const bool cursor = text_cursor_shown(cursor_on);
    // The screen counts the cursor from 1, the cells here from 0. A hidden cursor becomes -1,
    // which matches no cell, so hiding or blinking off counts as a move.
    const int cursor_row = cursor ? text_screen.cursor_row - 1 : -1;
    const int cursor_column = cursor ? text_screen.cursor_column - 1 : -1;
    const bool cursor_moved = cursor_row != shown.cursor_row ||
                              cursor_column != shown.cursor_column ||
                              text_screen.cursor_start != shown.cursor_start ||
                              text_screen.cursor_end != shown.cursor_end;
    // Cells written without a new generation are not noticed here, except in the cursor rows when
    // the cursor changes.
    const bool cells_changed = all || shown.text_generation != text_screen.generation;
    if (!cells_changed && !cursor_moved) {
        return {};
    }
    RectGatherer gather;
    for (int row = 0; row < TEXT_ROWS; ++row) {
        // Of a screen whose cells did not change (the cursor blinked), only the rows of
        // the cursor are looked at.
        if (!cells_changed && row != cursor_row && row != shown.cursor_row) {
            continue;
        }
        int left = TEXT_COLUMNS;
        int right = 0;
        for (int column = 0; column < TEXT_COLUMNS; ++column) {
            // Takes in the old place as well as the new, since the cell the cursor left must be
            // redrawn to remove it.
            const bool at_cursor = (row == cursor_row && column == cursor_column) ||
                                   (row == shown.cursor_row && column == shown.cursor_column);
            if (all || (cursor_moved && at_cursor) ||
                !cells_equal(text_screen.cells[row][column], shown.cells[row][column])) {
                shown.cells[row][column] = text_screen.cells[row][column];
                picture_text_cell(picture, row, column, cursor_on);
                left = std::min(left, column);
                // Columns rise, so the last changed one sets the right edge; unchanged cells in
                // between fall inside the span.
                right = column + 1;
            }
        }
        if (right > 0) {
            gather.add(row, left * TEXT_CELL_WIDTH, right * TEXT_CELL_WIDTH);
        }
    }
    gather.flush();
    // Rows were gathered as cell rows, so that neighbours differ by 1 and can join; only now are
    // they turned into pixels. The columns were converted when added.
    for (PictureRect& r : gather.rects) {
        r.y *= TEXT_CELL_HEIGHT;
        r.height *= TEXT_CELL_HEIGHT;
    }
    // Stored only after the loop, which needs the old cursor position to find the cell to clear.
    shown.cursor_row = cursor_row;
    shown.cursor_column = cursor_column;
    shown.cursor_start = text_screen.cursor_start;
    shown.cursor_end = text_screen.cursor_end;
    shown.text_generation = text_screen.generation;
    return gather.rects;
}

// The rows whose colour numbers changed, each from its first changed pixel to its last.
std::vector<PictureRect> update_graphics(ShownScreen& shown, ScreenPicture& picture, bool all) {
    uint32_t colours[256];
    gr_colour_table(colours);
    // The picture holds finished colours, so a changed colour table alters pixels whose numbers
    // stayed the same, and every row is drawn again.
    if (std::memcmp(colours, shown.colours, sizeof colours) != 0) {
        std::memcpy(shown.colours, colours, sizeof colours);
        all = true;
    }
    if (!all && shown.graphics_generation == graphics.generation) {
        return {};
    }
    const auto width = static_cast<size_t>(shown.width);
    shown.pixels.resize(width * static_cast<size_t>(shown.height));
    RectGatherer gather;
    for (int y = 0; y < shown.height; ++y) {
        const uint8_t* now = graphics.pixels[y];
        uint8_t* before = &shown.pixels[static_cast<size_t>(y) * width];
        if (!all && std::memcmp(now, before, width) == 0) {
            continue;
        }
        int left = 0;
        int right = shown.width;
        if (!all) {
            // Neither loop needs a bound, because memcmp has found a difference in this row. If
            // only pixels 10 and 14 differ, left stops at 10 and right at 15.
            while (now[left] == before[left]) {
                ++left;
            }
            while (now[right - 1] == before[right - 1]) {
                --right;
            }
        }
        // Must come after the search for the span, which compares against the old row.
        std::memcpy(before, now, width);
        picture_graphics_rows(picture, y, y, colours);
        gather.add(y, left, right);
    }
    gather.flush();
    shown.graphics_generation = graphics.generation;
    return gather.rects;
}

} // namespace

std::vector<PictureRect> update_screen_picture(ShownScreen& shown, ScreenPicture& picture,
                                               bool cursor_on) {
    const bool graphics_screen = graphics.showing;
    const int width = graphics_screen ? graphics.width : TEXT_PICTURE_WIDTH;
    const int height = graphics_screen ? graphics.height : TEXT_PICTURE_HEIGHT;
    // The picture's own size is checked too, so one that was replaced or resized is filled afresh
    // even if the memory still matches.
    const bool all = !shown.drawn || shown.graphics != graphics_screen || shown.width != width ||
                     shown.height != height || picture.width != width || picture.height != height;
    if (all) {
        // Comes before the update, which writes into a picture that must already have its new
        // size.
        start_over(shown, picture, graphics_screen);
    }
    std::vector<PictureRect> rects = graphics_screen ? update_graphics(shown, picture, all)
                                                     : update_text(shown, picture, cursor_on, all);
    shown.drawn = true;
    return rects;
}
