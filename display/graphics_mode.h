// Graphics mode set-up: choosing, entering and leaving the graphics screen.
#pragma once

#include <cstdint>

int16_t select_graphics_mode();
int16_t enter_graphics();
void leave_graphics();
// Closes the graphics layer when it is open (used at shutdown).
void close_graphics_layer();
