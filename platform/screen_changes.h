// What of the PC screen changed since a front end last showed it. The front end keeps the
// screen as it showed it and its 24-bit picture (graphics_picture.h); each time it shows the
// screen again only the cells or rows that differ are drawn into the picture, and it is told
// which rectangles of the picture to put on the display, so that a changed count in a box
// or a blinking cursor costs a few hundred pixels rather than the whole window.
#pragma once

#include "platform/graphics_picture.h"
#include "platform/textscreen.h"

#include <cstdint>
#include <vector>

struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The screen as a front end last drew it.
struct ShownScreen {
    bool drawn = false;
    bool graphics = false;
    int width = 0;
    int height = 0;
    uint32_t text_generation = 0;
    uint32_t graphics_generation = 0;
    TextCell cells[TEXT_ROWS][TEXT_COLUMNS] = {};
    // The cell (row and column from 0) in which the cursor was drawn and its shape; row -1
    // when no cursor was drawn.
    int cursor_row = -1;
    int cursor_column = -1;
    uint8_t cursor_start = 0;
    uint8_t cursor_end = 0;
    std::vector<uint8_t> pixels; // the graphics screen's colour numbers, width x height
    uint32_t colours[256] = {};  // and their colours
};

// Brings the picture up to the screen as it is now (cursor_on: the blinking cursor's
// visible phase), drawing only what differs from shown, or all of it when nothing was
// drawn yet or the kind of screen, its size or its colours changed. Returns the rectangles
// of the picture that changed (none when nothing did); shown then holds the screen as
// drawn.
std::vector<PictureRect> update_screen_picture(ShownScreen& shown, ScreenPicture& picture,
                                               bool cursor_on);
