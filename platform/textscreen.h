// The PC text screen: 80 x 25 cells, each a code page 437 character and an attribute
// (background x 16 + foreground, colours 0-15 as on the PC; bit 7 is a bright background),
// a cursor with a position and a shape, and console-style output at the cursor.
// Positions are 1-based (column, row) as in the console library the program was written for.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 25;

// Text modes by their console numbers.
constexpr int TEXT_MODE_BW40 = 0;
constexpr int TEXT_MODE_C40 = 1;
constexpr int TEXT_MODE_BW80 = 2;
constexpr int TEXT_MODE_C80 = 3;
constexpr int TEXT_MODE_MONO = 7;

// Cursor shape: start and end scan lines; bit 5 of the start line hides the cursor.
constexpr uint8_t CURSOR_OFF_BIT = 0x20;

struct TextCell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
};

struct TextScreen {
    TextCell cells[TEXT_ROWS][TEXT_COLUMNS] = {};
    int cursor_column = 1; // 1-80
    int cursor_row = 1;    // 1-25; 26 parks the cursor below the screen
    uint8_t cursor_start = 6;
    uint8_t cursor_end = 7;
    uint8_t attribute = 0x07; // attribute of console output
    int mode = TEXT_MODE_C80;
    uint32_t generation = 0; // grows with every change that a front end must show
    uint32_t bell_count = 0; // bells sounded so far
};

extern TextScreen text_screen;

// Back to the power-on state (blank screen, mode 3, light grey on black).
void con_reset();

void con_goto(int column, int row);
int con_column();
int con_row();

void con_set_foreground(int colour);
void con_set_background(int colour);
void con_set_attribute(uint8_t attribute);
uint8_t con_attribute();

// Console output at the cursor: writes and advances, wrapping at column 80 and scrolling at
// row 25. "\n" moves down one row, "\r" to column 1, "\b" back one column, "\a" sounds the
// bell; none of them writes a cell.
void con_putc(uint8_t ch);
void con_puts(const char* text);
void con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void con_vprintf(const char* format, va_list args);

// Direct cell access; positions outside the screen are ignored (read as a blank).
void con_put_cell(int column, int row, uint8_t ch, uint8_t attribute);
TextCell con_cell(int column, int row);

// Copies the rectangle (inclusive, 1-based) out of or back onto the screen, row by row.
// Returns false and copies nothing when the rectangle is not on the screen.
bool con_save_rect(int left, int top, int right, int bottom, TextCell* out);
bool con_restore_rect(int left, int top, int right, int bottom, const TextCell* in);

// Clears the whole screen in the current attribute and homes the cursor.
void con_clear();

void con_get_cursor_shape(uint8_t& start, uint8_t& end);
void con_set_cursor_shape(uint8_t start, uint8_t end);
bool con_cursor_visible();

int con_text_mode();
// Selects a text mode: clears the screen and resets the attribute and the cursor.
void con_set_text_mode(int mode);

// Sounds the bell through the front end, and counts it.
void con_bell();

// The screen as 25 lines of UTF-8 text, each 80 characters, ending in "\n".
std::string con_dump_text();
// The attributes as 25 lines of 80 two-digit hexadecimal numbers, one per cell.
std::string con_dump_attributes();
// One row (1-based) as text, for tests.
std::string con_row_text(int row);
