// The PC's bitmap fonts, code page 437: 8 x 16 for the text screen in the window and 8 x 8
// for text in graphics modes. They are read at run time from the console fonts of the host
// (Debian's console-data package) rather than kept in our sources.
#pragma once

#include <cstdint>

struct BitmapFont {
    bool loaded = false;
    int height = 0;             // rows per glyph: 8 or 16
    uint8_t rows[256][16] = {}; // glyph rows, bit 7 the leftmost dot
};

// The fonts, loaded on first use; a font that cannot be found stays unloaded (text is then
// not drawn, but its size is still known) and a note goes to stderr once.
const BitmapFont& font_8x16();
const BitmapFont& font_8x8();

// Reads a PSF version 1 font file (gzip-compressed or plain) with 256 glyphs of 8 dots.
bool font_load_psf(const char* path, int height, BitmapFont& font);
