#include "platform/graphics_text.h"

#include "platform/font.h"
#include "platform/graphics.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int CELL = 8;

struct KeptChar {
    GraphicsTextChar shown;
    // The cell as it was once the character was drawn (0 where it is off the screen).
    uint8_t cell[CELL][CELL] = {};
};

struct GraphicsTextRecord {
    // No two kept cells overlap, so the record never holds more than a screen of cells.
    std::vector<KeptChar> chars;
};

GraphicsTextRecord record;

void read_cell(int x, int y, uint8_t (&cell)[CELL][CELL]) {
    for (int row = 0; row < CELL; ++row) {
        for (int dot = 0; dot < CELL; ++dot) {
            cell[row][dot] = static_cast<uint8_t>(gr_get_pixel(x + dot, y + row));
        }
    }
}

bool still_shown(const KeptChar& kept) {
    uint8_t now[CELL][CELL];
    read_cell(kept.shown.x, kept.shown.y, now);
    return std::memcmp(now, kept.cell, sizeof now) == 0;
}

bool overlap(const GraphicsTextChar& a, int x, int y) {
    return std::abs(a.x - x) < CELL && std::abs(a.y - y) < CELL;
}

bool on_screen_cell(int x, int y) {
    return x > -CELL && y > -CELL && x < graphics.width && y < graphics.height;
}

// Keeps a character just drawn at (x, y). A character with dots takes the place of every
// kept one its cell overlaps. A blank draws nothing: it gives way to a character still
// shown under it, and takes the place of blanks and of characters no longer shown.
void keep(int x, int y, uint8_t colour, uint8_t ch) {
    const bool blank = graphics_text_blank(ch);
    auto& chars = record.chars;
    if (blank && std::any_of(chars.begin(), chars.end(), [&](const KeptChar& k) {
            return overlap(k.shown, x, y) && !graphics_text_blank(k.shown.ch) && still_shown(k);
        })) {
        return;
    }
    chars.erase(std::remove_if(chars.begin(), chars.end(),
                               [&](const KeptChar& k) { return overlap(k.shown, x, y); }),
                chars.end());
    KeptChar kept;
    kept.shown = {x, y, ch, colour};
    read_cell(x, y, kept.cell);
    chars.push_back(kept);
}

} // namespace

bool graphics_text_blank(uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }

void graphics_text_drawn(int x, int y, uint8_t colour, const char* text) {
    if (!font_8x8().loaded) {
        return;
    }
    for (const char* p = text; *p != '\0'; ++p, x += CELL) {
        if (on_screen_cell(x, y)) {
            keep(x, y, colour, static_cast<uint8_t>(*p));
        }
    }
}

void graphics_text_clear() { record.chars.clear(); }

void graphics_text_shown(std::vector<GraphicsTextChar>& shown) {
    shown.clear();
    for (const KeptChar& kept : record.chars) {
        if (still_shown(kept)) {
            shown.push_back(kept.shown);
        }
    }
}

size_t graphics_text_kept() { return record.chars.size(); }
