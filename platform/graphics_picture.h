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

// The text screen picture's size.
inline constexpr int TEXT_PICTURE_WIDTH = 640;
inline constexpr int TEXT_PICTURE_HEIGHT = 400;
