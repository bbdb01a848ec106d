// The text blocks around the image on the graphics screen: contrast and smoothing status,
// the picture stamp and the one-line key legend.
#pragma once

#include <cstdint>

// Fills the rectangle (inclusive corners, screen pixels) with colour 0.
void clear_screen_rect(int left, int top, int right, int bottom);
void draw_contrast_status(int text_row, int show);
void draw_smoothing_status(int text_row, int show);
void draw_picture_stamp();
// Text on the top line, ending at its right edge (on a 320-pixel screen at x 315, never left
// of 0, at most 40 characters). Nothing is cleared first.
void draw_top_line_text(const char* text);
// The legend line of a graphics screen; screen is the AppState it describes.
void draw_key_legend(int16_t screen);

// The legend text for a screen, or nullptr when the line is only cleared. narrow selects
// the short forms of the 320-pixel screens.
const char* key_legend_text(int16_t screen, int16_t focus_state, int16_t frame_mode, bool narrow);
