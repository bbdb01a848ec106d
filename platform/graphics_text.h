// The text on the graphics screen: every character drawn with gr_out_text is kept with its
// place, its colour and what its 8 x 8 cell looked like once it was drawn. A character
// counts as shown while its cell still looks so: a bar, a block put back, rows written
// straight into the framebuffer or a line drawn across it hide it (and it shows again if
// the pixels come back exactly, as under a cross that is saved and restored). A character
// drawn later over its cell takes its place in the record; a new mode and the text screen
// clear the record. Front ends that cannot show the pixels exactly (the terminal) show
// these characters as real text. Without the 8 x 8 font nothing is drawn, and nothing is
// kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct GraphicsTextChar {
    int x = 0; // top-left pixel of the 8 x 8 cell
    int y = 0;
    uint8_t ch = ' ';   // code page 437
    uint8_t colour = 0; // colour number of the mode
    bool operator==(const GraphicsTextChar&) const = default;
};

// Whether the character draws no dots (a space): such a character hides nothing under it.
bool graphics_text_blank(uint8_t ch);

// gr_out_text: the characters of text were drawn from (x, y) on in the colour.
void graphics_text_drawn(int x, int y, uint8_t colour, const char* text);
// The screen was cleared or left: nothing is shown any more.
void graphics_text_clear();
// The characters the screen shows now, in the order they were drawn; blanks are included
// (they keep the spacing of the text they were drawn with).
void graphics_text_shown(std::vector<GraphicsTextChar>& shown);
// How many characters the record holds, shown or not (tests).
size_t graphics_text_kept();
