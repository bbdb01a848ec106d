// Graphics mode set-up: choosing, entering and leaving the graphics screen.
#pragma once

#include <cstdint>
#include <string>

// Chooses the driver, mode and screen geometry from Settings.Video_card (or by detection).
// 1 when a supported driver was found or chosen, 0 when not.
int16_t select_graphics_mode();
// Switches to graphics (initialising the layer on first use) and loads the palette.
// 1 on success, 0 after the error has been reported.
int16_t enter_graphics();
// Back to the text screen and the menu.
void leave_graphics();
// The graphics error alert; code 0 means no supported mode.
void report_graphics_error(int16_t code);
// The alert's text.
std::string graphics_error_message(int16_t code);
// Loads the palette of the display kind (done on every entry into graphics).
void load_palette();
// Closes the graphics layer when it is open (used at shutdown).
void close_graphics_layer();
