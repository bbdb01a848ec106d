// Framed windows on the text screen, and the one saved screen area that a window may keep
// of what it covers.
#pragma once

#include <cstdint>

// A rectangle of cells, inclusive and 1-based; a window's frame lies on its border cells.
struct TextRect {
    uint8_t left = 1;
    uint8_t top = 1;
    uint8_t right = 1;
    uint8_t bottom = 1;
};

// Double-line frame in the current attribute, an optional title over the top edge, and a
// cleared interior. With save set, the cells under the window are kept first (replacing
// whatever was kept before).
void draw_window(TextRect rect, bool save, const char* title);
// Draws the bottom edge of a window's double frame again in the current attribute, with the
// note centred over it (" note ", cut to what fits); an empty note leaves the plain edge.
void draw_bottom_edge(TextRect rect, const char* note);
// The same with a single-line frame and no title.
void draw_single_box(TextRect rect, bool save);
// Blanks the interior of rect in the current attribute.
void clear_box_interior(TextRect rect);
// Puts the kept cells back where they came from and forgets them; nothing when none are kept.
void restore_saved_area();
