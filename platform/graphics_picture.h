// The PC screen as a person sees it, in 24-bit colour: the graphics framebuffer through its
// palette, or the text screen drawn with the 8 x 16 font. The window, the PNG dumps and the
// terminal's reduced view all start from this picture.
#pragma once

#include <cstdint>
#include <vector>

struct ScreenPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB, row-major
};

// The 16 colours of the text screen, as 0xRRGGBB.
uint32_t text_colour_rgb(int pc_colour);

void picture_of_graphics(ScreenPicture& picture);
// cursor_on: draw the cursor (the blinking cursor's visible phase).
void picture_of_text(ScreenPicture& picture, bool cursor_on);
// Whichever the screen shows now.
void picture_of_screen(ScreenPicture& picture, bool cursor_on);

// The text screen picture's size, and the size of a cell in it.
inline constexpr int TEXT_PICTURE_WIDTH = 640;
inline constexpr int TEXT_PICTURE_HEIGHT = 400;
inline constexpr int TEXT_CELL_WIDTH = 8;
inline constexpr int TEXT_CELL_HEIGHT = 16;

// Parts of the same pictures, for a front end that redraws only what changed; the picture
// already has the screen's size. Rows first to last (inclusive) of the graphics picture
// through the colour table (gr_colour_table); one cell (row and column from 0) of the text
// picture.
void picture_graphics_rows(ScreenPicture& picture, int first, int last, const uint32_t table[256]);
void picture_text_cell(ScreenPicture& picture, int row, int column, bool cursor_on);
// Whether the text picture shows the cursor: in its visible phase, not hidden by its shape,
// and on the screen.
bool text_cursor_shown(bool cursor_on);
