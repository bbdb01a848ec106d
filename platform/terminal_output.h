// What the terminal front end draws, as a picture of character cells, and the escape
// sequences that turn one picture into the next. Kept apart from the terminal itself so
// that the output can be checked without one.
#pragma once

#include "platform/graphics_picture.h"
#include "platform/textscreen.h"

#include <cstdint>
#include <string>

struct TerminalCell {
    char32_t ch = ' ';
    uint8_t foreground = 7; // PC colour 0-15
    uint8_t background = 0; // PC colour 0-15
    bool operator==(const TerminalCell&) const = default;
};

struct TerminalPicture {
    TerminalCell cells[TEXT_ROWS][TEXT_COLUMNS] = {};
    bool cursor_visible = false;
    int cursor_column = 1;
    int cursor_row = 1;
};

TerminalPicture picture_from_text_screen(const TextScreen& screen);

// The ANSI colour number of a PC colour (the PC orders blue, green, red; ANSI red, green, blue).
int ansi_colour(int pc_colour);

// The bytes that draw next over previous (everything when previous is null).
std::string terminal_update(const TerminalPicture* previous, const TerminalPicture& next);

// The graphics screen as well as a terminal can show it: each cell an upper half block in
// 24-bit colour (the top half its foreground, the bottom half its background), the picture
// averaged down to columns x rows cells and centred in a terminal screen_columns wide, with
// a status note on the row below (cut to the width, so that it never wraps).
// clear_first clears the terminal before drawing: needed when the picture's size or place
// changed; otherwise every cell of the picture and the note is drawn over the last frame,
// which does not flicker while the picture follows a focus frame line by line.
std::string terminal_graphics_frame(const ScreenPicture& picture, int columns, int rows,
                                    int screen_columns, const char* status,
                                    bool clear_first = true);
// The largest 4:3 picture in half-block cells that fits a terminal of the size, leaving one
// row for the status note.
void terminal_graphics_size(int terminal_columns, int terminal_rows, int& columns, int& rows);

// The text screen needs a terminal of at least 80 x 25 cells. In a smaller one the program
// shows only this: what it needs and what it has, wrapped to the width, drawn from the
// top-left corner on a cleared terminal, each line cut to the width so nothing wraps or
// scrolls.
std::string terminal_too_small_frame(int terminal_columns, int terminal_rows);
