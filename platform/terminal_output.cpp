#include "platform/terminal_output.h"

#include "platform/cp437.h"

#include <algorithm>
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

std::string terminal_too_small_frame(int terminal_columns, int terminal_rows) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "ASTRIVEL needs a terminal of at least %d x %d characters; this one is %d x %d. "
                  "Make it larger to go on.",
                  TEXT_COLUMNS, TEXT_ROWS, terminal_columns, terminal_rows);
    const int width = std::max(1, terminal_columns);
    std::string out = "\x1b[0m\x1b[2J\x1b[1;1H";
    // Words wrapped to the width; a word longer than the width is cut.
    std::string line;
    int row = 1;
    auto flush_line = [&]() {
        if (row > terminal_rows) {
            return;
        }
        char move[24];
        std::snprintf(move, sizeof move, "\x1b[%d;1H", row);
        out += move;
        out += line.substr(0, static_cast<size_t>(width));
        line.clear();
        ++row;
    };
    const std::string words = text;
    size_t at = 0;
    while (at < words.size()) {
        size_t end = words.find(' ', at);
        if (end == std::string::npos) {
            end = words.size();
        }
        const std::string word = words.substr(at, end - at);
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
            flush_line();
        }
        if (!line.empty()) {
            line += ' ';
        }
        line += word;
        at = end + 1;
    }
    if (!line.empty()) {
        flush_line();
    }
    return out;
}
