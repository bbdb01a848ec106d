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

namespace {

// The average colour of the picture's pixels in [x0, x1) x [y0, y1).
uint32_t average_colour(const ScreenPicture& picture, int x0, int x1, int y0, int y1) {
    uint32_t sum[3] = {0, 0, 0};
    uint32_t n = 0;
    for (int y = y0; y < std::max(y1, y0 + 1); ++y) {
        for (int x = x0; x < std::max(x1, x0 + 1); ++x) {
            const uint32_t c = picture.pixels[static_cast<size_t>(y * picture.width + x)];
            sum[0] += (c >> 16) & 0xFF;
            sum[1] += (c >> 8) & 0xFF;
            sum[2] += c & 0xFF;
            ++n;
        }
    }
    return ((sum[0] / n) << 16) | ((sum[1] / n) << 8) | (sum[2] / n);
}

} // namespace

void terminal_graphics_size(int terminal_columns, int terminal_rows, int& columns, int& rows) {
    // A cell shows two picture rows; a 4:3 picture C cells wide is 3C/4 pixel rows tall.
    rows = std::max(1, terminal_rows - 1);
    columns = std::min(std::max(1, terminal_columns), rows * 8 / 3);
    rows = std::min(rows, std::max(1, columns * 3 / 8));
}

std::string terminal_graphics_frame(const ScreenPicture& picture, int columns, int rows,
                                    int screen_columns, const char* status, bool clear_first) {
    std::string out = clear_first ? "\x1b[?25l\x1b[0m\x1b[2J" : "\x1b[?25l\x1b[0m";
    if (picture.width <= 0 || picture.height <= 0) {
        return out;
    }
    const int left = std::max(0, (screen_columns - columns) / 2);
    char sequence[64];
    for (int row = 0; row < rows; ++row) {
        std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row + 1, left + 1);
        out += sequence;
        for (int column = 0; column < columns; ++column) {
            const int x0 = column * picture.width / columns;
            const int x1 = (column + 1) * picture.width / columns;
            const int y0 = (2 * row) * picture.height / (2 * rows);
            const int y1 = (2 * row + 1) * picture.height / (2 * rows);
            const int y2 = (2 * row + 2) * picture.height / (2 * rows);
            const uint32_t top = average_colour(picture, x0, x1, y0, y1);
            const uint32_t bottom = average_colour(picture, x0, x1, y1, y2);
            std::snprintf(sequence, sizeof sequence, "\x1b[38;2;%u;%u;%u;48;2;%u;%u;%um",
                          (top >> 16) & 0xFF, (top >> 8) & 0xFF, top & 0xFF, (bottom >> 16) & 0xFF,
                          (bottom >> 8) & 0xFF, bottom & 0xFF);
            out += sequence;
            append_utf8(out, U'\u2580');
        }
    }
    std::snprintf(sequence, sizeof sequence, "\x1b[0m\x1b[%d;1H", rows + 1);
    out += sequence;
    // The note is cut to the terminal's width less one column: a longer one would wrap, and
    // on the last row scroll the picture off the screen.
    const size_t room = screen_columns > 1 ? static_cast<size_t>(screen_columns - 1) : 0;
    out += std::string(status).substr(0, room);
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
