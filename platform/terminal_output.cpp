#include "platform/terminal_output.h"

#include "platform/cp437.h"

#include <cstdio>

TerminalPicture picture_from_text_screen(const TextScreen& screen) {
    TerminalPicture picture;
    for (int row = 0; row < TEXT_ROWS; ++row) {
        for (int column = 0; column < TEXT_COLUMNS; ++column) {
            const TextCell& cell = screen.cells[row][column];
            picture.cells[row][column] = {cp437_to_unicode(cell.ch),
                                          static_cast<uint8_t>(cell.attr & 0x0F),
                                          static_cast<uint8_t>(cell.attr >> 4)};
        }
    }
    picture.cursor_visible = (screen.cursor_start & CURSOR_OFF_BIT) == 0 &&
                             screen.cursor_row >= 1 && screen.cursor_row <= TEXT_ROWS;
    picture.cursor_column = screen.cursor_column;
    picture.cursor_row = screen.cursor_row;
    return picture;
}

int ansi_colour(int pc_colour) {
    return ((pc_colour & 1) << 2) | (pc_colour & 2) | ((pc_colour & 4) >> 2) | (pc_colour & 8);
}

std::string terminal_update(const TerminalPicture* previous, const TerminalPicture& next) {
    std::string out = "\x1b[?25l";
    int fg = -1;
    int bg = -1;
    int at_row = -1;
    int at_column = -1;
    char sequence[48];
    for (int row = 0; row < TEXT_ROWS; ++row) {
        for (int column = 0; column < TEXT_COLUMNS; ++column) {
            const TerminalCell& cell = next.cells[row][column];
            if (previous != nullptr && previous->cells[row][column] == cell) {
                continue;
            }
            if (row != at_row || column != at_column) {
                std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row + 1, column + 1);
                out += sequence;
            }
            if (cell.foreground != fg || cell.background != bg) {
                fg = cell.foreground;
                bg = cell.background;
                std::snprintf(sequence, sizeof sequence, "\x1b[0;38;5;%d;48;5;%dm", ansi_colour(fg),
                              ansi_colour(bg));
                out += sequence;
            }
            append_utf8(out, cell.ch);
            at_row = row;
            at_column = column + 1;
        }
    }
    if (next.cursor_visible) {
        std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH\x1b[?25h", next.cursor_row,
                      next.cursor_column);
        out += sequence;
    }
    return out;
}
