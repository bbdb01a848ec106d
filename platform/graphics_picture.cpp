#include "platform/graphics_picture.h"

#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/textscreen.h"

namespace {

constexpr uint32_t TEXT_COLOURS[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr int CELL_WIDTH = TEXT_CELL_WIDTH;
constexpr int CELL_HEIGHT = TEXT_CELL_HEIGHT;
// Cursor shapes count scan lines of an 8-line cell; the 16-line cell doubles them.
constexpr int CURSOR_LINE_SCALE = 2;

} // namespace

uint32_t text_colour_rgb(int pc_colour) { return TEXT_COLOURS[pc_colour & 0x0F]; }

void picture_graphics_rows(ScreenPicture& picture, int first, int last, const uint32_t table[256]) {
    for (int y = first; y <= last; ++y) {
        const uint8_t* row = graphics.pixels[y];
        uint32_t* out =
            &picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width)];
        for (int x = 0; x < picture.width; ++x) {
            out[x] = table[row[x]];
        }
    }
}

void picture_of_graphics(ScreenPicture& picture) {
    uint32_t table[256];
    gr_colour_table(table);
    picture.width = graphics.width;
    picture.height = graphics.height;
    picture.pixels.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    picture_graphics_rows(picture, 0, picture.height - 1, table);
}

bool text_cursor_shown(bool cursor_on) {
    return cursor_on && (text_screen.cursor_start & CURSOR_OFF_BIT) == 0 &&
           text_screen.cursor_row >= 1 && text_screen.cursor_row <= TEXT_ROWS &&
           text_screen.cursor_column >= 1 && text_screen.cursor_column <= TEXT_COLUMNS;
}

void picture_text_cell(ScreenPicture& picture, int row, int column, bool cursor_on) {
    const BitmapFont& font = font_8x16();
    const TextCell& cell = text_screen.cells[row][column];
    const uint32_t fg = TEXT_COLOURS[cell.attr & 0x0F];
    const uint32_t bg = TEXT_COLOURS[cell.attr >> 4];
    const bool cursor_here = text_cursor_shown(cursor_on) && row + 1 == text_screen.cursor_row &&
                             column + 1 == text_screen.cursor_column;
    for (int line = 0; line < CELL_HEIGHT; ++line) {
        uint8_t bits = font.loaded ? font.rows[cell.ch][line] : 0;
        if (cursor_here && line >= text_screen.cursor_start * CURSOR_LINE_SCALE &&
            line <= text_screen.cursor_end * CURSOR_LINE_SCALE + 1) {
            bits = 0xFF;
        }
        uint32_t* out = &picture.pixels[static_cast<size_t>(
            (row * CELL_HEIGHT + line) * picture.width + column * CELL_WIDTH)];
        for (int dot = 0; dot < CELL_WIDTH; ++dot) {
            out[dot] = (bits & (0x80 >> dot)) != 0 ? fg : bg;
        }
    }
}

void picture_of_text(ScreenPicture& picture, bool cursor_on) {
    picture.width = TEXT_PICTURE_WIDTH;
    picture.height = TEXT_PICTURE_HEIGHT;
    picture.pixels.assign(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height),
                          0);
    for (int row = 0; row < TEXT_ROWS; ++row) {
        for (int column = 0; column < TEXT_COLUMNS; ++column) {
            picture_text_cell(picture, row, column, cursor_on);
        }
    }
}

void picture_of_screen(ScreenPicture& picture, bool cursor_on) {
    if (graphics.showing) {
        picture_of_graphics(picture);
    } else {
        picture_of_text(picture, cursor_on);
    }
}
