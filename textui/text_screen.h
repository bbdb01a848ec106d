// The text screen's conventions: colour scheme, cursor control and cell-level drawing.
#pragma once

#include <cstdint>

// The thirteen colour roles of the text screen, each a PC colour number (0-15).
struct TextColours {
    uint8_t screen_text = 15;
    uint8_t screen_back = 1;
    uint8_t status_text = 7;
    uint8_t menu_back = 7;
    uint8_t menu_text = 0;
    uint8_t menu_hotkey = 4;
    uint8_t select_back = 0;
    uint8_t select_text = 15;
    uint8_t dialog_back = 7;
    uint8_t dialog_text = 0;
    uint8_t pulldown_back = 7;
    uint8_t pulldown_text = 0;
    uint8_t pulldown_hotkey = 4;
};

extern TextColours text_colours;

// Values of Settings.Color_display.
constexpr int16_t COLOUR_SCHEME_COLOR = 0;
constexpr int16_t COLOUR_SCHEME_MONOCHROME = 1;
constexpr int16_t COLOUR_SCHEME_NITEVISION = 2;

// Takes the screen to 80 columns (a black and white mode also chooses the monochrome
// scheme), sets the colours, the welcome messages and the menu bar's columns.
void init_text_ui();
// The text mode found by the last init_text_ui, which the shutdown restores.
int text_mode_at_start();
void set_colour_scheme();

// The PC attribute byte of a foreground on a background.
constexpr uint8_t cell_attribute(uint8_t foreground, uint8_t background) {
    return static_cast<uint8_t>((background << 4) | (foreground & 0x0F));
}

// Console output colours for the common role pairs.
void use_colours(uint8_t foreground, uint8_t background);
void use_screen_colours();
void use_dialog_colours();
void use_select_colours();

void hide_cursor();
void show_cursor();
// Moves the cursor below the visible screen, so that none shows while the program waits.
void park_cursor();

// Writes count cells from (column, row) to the right; the cursor is left at (column, row).
void fill_across(int column, int row, uint8_t ch, uint8_t attribute, int count);
// Writes count cells from (column, row) downwards; the cursor does not move.
void fill_down(int column, int row, uint8_t ch, uint8_t attribute, int count);
// Writes one character at the cursor in the current attribute; the cursor does not move.
void put_char_at_cursor(uint8_t ch);
// Gives the character at (column, row) a new attribute.
void recolour_cell(uint8_t attribute, int column, int row);
