// The graphics screen as the terminal shows it: the picture reduced to coloured half-block
// cells, with the text drawn on the screen (graphics_text.h) written over it as real
// characters, each line of it on the terminal row where it lies in the picture, or on the
// nearest free row when another line of text has that row already. Kept apart from the
// terminal itself so that a view can be checked without one.
#pragma once

#include "platform/graphics_marks.h"
#include "platform/graphics_picture.h"
#include "platform/graphics_text.h"

#include <cstdint>
#include <string>
#include <vector>

struct GraphicsCell {
    char32_t ch = U' ';
    uint32_t foreground = 0xAAAAAA; // 0xRRGGBB
    uint32_t background = 0x000000;
    bool operator==(const GraphicsCell&) const = default;
};

// Every cell of the terminal.
struct GraphicsView {
    int columns = 0;
    int rows = 0;
    std::vector<GraphicsCell> cells; // row by row
    GraphicsCell& at(int column, int row) {
        return cells[static_cast<size_t>(row * columns + column)];
    }
    const GraphicsCell& at(int column, int row) const {
        return cells[static_cast<size_t>(row * columns + column)];
    }
};

// Where the picture goes: from the top row, centred across. It keeps the screen's 4:3 where
// the terminal allows, but is at least one column for each 8 pixels across, so that the
// screen's text fits on it, and uses every row until it has one for each 8 pixels down, so
// that each line of text can have its own row. A row under it is left for a note once it
// has that many rows.
struct GraphicsPlacement {
    int left = 0;
    int columns = 1;
    int rows = 1;
    bool note = false;
};
GraphicsPlacement graphics_placement(int screen_width, int screen_height, int terminal_columns,
                                     int terminal_rows);

// What the graphics screen shows: its picture in colour, the text on it (what
// graphics_text_shown gives, in the colour numbers of colours, the mode's colour table) and
// its marks (graphics_marks_shown).
struct GraphicsScreenShown {
    ScreenPicture picture;
    std::vector<GraphicsTextChar> text;
    std::vector<MarkPoint> marks;
    uint32_t colours[256] = {};
};
// Fills it from the graphics screen.
void graphics_screen_shown(GraphicsScreenShown& shown);

// The view of the screen for a terminal of the size, with the note under it where there is
// room. The marks are drawn over the picture in black or white, whichever stands out. The
// dots of the characters that are written as text are taken out of the picture, so that they
// do not smear their cells.
void compose_graphics_view(GraphicsScreenShown& shown, int terminal_columns, int terminal_rows,
                           const char* note, GraphicsView& view);

// The view as a terminal shows it, each cell 8 x 16 dots, its characters in the PC's 8 x 16
// font: a picture of what the terminal showed.
void picture_of_graphics_view(const GraphicsView& view, ScreenPicture& picture);

// The bytes that turn previous into next on the terminal: only the cells that differ, or,
// when previous is null or of another size, the whole terminal cleared and drawn.
std::string graphics_view_update(const GraphicsView* previous, const GraphicsView& next);
