#include "textui/windows.h"

#include "platform/textscreen.h"

#include <algorithm>
#include <cstring>

namespace {

// Code page 437 frame characters.
constexpr uint8_t DOUBLE_TOP_LEFT = 0xC9;
constexpr uint8_t DOUBLE_TOP_RIGHT = 0xBB;
constexpr uint8_t DOUBLE_BOTTOM_LEFT = 0xC8;
constexpr uint8_t DOUBLE_BOTTOM_RIGHT = 0xBC;
constexpr uint8_t DOUBLE_HORIZONTAL = 0xCD;
constexpr uint8_t DOUBLE_VERTICAL = 0xBA;
constexpr uint8_t SINGLE_TOP_LEFT = 0xDA;
constexpr uint8_t SINGLE_TOP_RIGHT = 0xBF;
constexpr uint8_t SINGLE_BOTTOM_LEFT = 0xC0;
constexpr uint8_t SINGLE_BOTTOM_RIGHT = 0xD9;
constexpr uint8_t SINGLE_HORIZONTAL = 0xC4;
constexpr uint8_t SINGLE_VERTICAL = 0xB3;

struct FrameChars {
    uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

constexpr FrameChars DOUBLE_FRAME = {DOUBLE_TOP_LEFT,     DOUBLE_TOP_RIGHT,  DOUBLE_BOTTOM_LEFT,
                                     DOUBLE_BOTTOM_RIGHT, DOUBLE_HORIZONTAL, DOUBLE_VERTICAL};
constexpr FrameChars SINGLE_FRAME = {SINGLE_TOP_LEFT,     SINGLE_TOP_RIGHT,  SINGLE_BOTTOM_LEFT,
                                     SINGLE_BOTTOM_RIGHT, SINGLE_HORIZONTAL, SINGLE_VERTICAL};

// Room for the whole screen, and the rectangle the cells came from.
struct SavedArea {
    TextCell cells[TEXT_COLUMNS * TEXT_ROWS] = {};
    TextRect rect = {};
    bool held = false;
};

SavedArea saved_area = {};

void save_area(TextRect rect) {
    saved_area.held = con_save_rect(rect.left, rect.top, rect.right, rect.bottom, saved_area.cells);
    saved_area.rect = rect;
}

void draw_frame(TextRect rect, const FrameChars& frame) {
    const uint8_t attribute = con_attribute();
    con_put_cell(rect.left, rect.top, frame.top_left, attribute);
    con_put_cell(rect.right, rect.top, frame.top_right, attribute);
    con_put_cell(rect.left, rect.bottom, frame.bottom_left, attribute);
    con_put_cell(rect.right, rect.bottom, frame.bottom_right, attribute);
    for (int column = rect.left + 1; column < rect.right; ++column) {
        con_put_cell(column, rect.top, frame.horizontal, attribute);
        con_put_cell(column, rect.bottom, frame.horizontal, attribute);
    }
    for (int row = rect.top + 1; row < rect.bottom; ++row) {
        con_put_cell(rect.left, row, frame.vertical, attribute);
        con_put_cell(rect.right, row, frame.vertical, attribute);
    }
}

} // namespace

void clear_box_interior(TextRect rect) {
    const uint8_t attribute = con_attribute();
    for (int row = rect.top + 1; row < rect.bottom; ++row) {
        for (int column = rect.left + 1; column < rect.right; ++column) {
            con_put_cell(column, row, ' ', attribute);
        }
    }
}

void draw_window(TextRect rect, bool save, const char* title) {
    if (save) {
        save_area(rect);
    }
    draw_frame(rect, DOUBLE_FRAME);
    if (title != nullptr && title[0] != '\0') {
        con_goto(rect.left + 2, rect.top);
        con_printf(" %s ", title);
    }
    clear_box_interior(rect);
}

void draw_bottom_edge(TextRect rect, const char* note) {
    const uint8_t attribute = con_attribute();
    for (int column = rect.left + 1; column < rect.right; ++column) {
        con_put_cell(column, rect.bottom, DOUBLE_HORIZONTAL, attribute);
    }
    if (note == nullptr || note[0] == '\0') {
        return;
    }
    // Blanks on either side, and a frame character left at each corner.
    const int room = rect.right - rect.left - 1 - 2 - 2;
    const int length = std::min(static_cast<int>(std::strlen(note)), std::max(room, 0));
    con_goto(rect.left + (rect.right - rect.left + 1 - (length + 2)) / 2, rect.bottom);
    con_printf(" %.*s ", length, note);
}

void draw_single_box(TextRect rect, bool save) {
    if (save) {
        save_area(rect);
    }
    draw_frame(rect, SINGLE_FRAME);
    clear_box_interior(rect);
}

void restore_saved_area() {
    if (!saved_area.held) {
        return;
    }
    const TextRect& rect = saved_area.rect;
    con_restore_rect(rect.left, rect.top, rect.right, rect.bottom, saved_area.cells);
    saved_area.held = false;
}
