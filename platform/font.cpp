#include "platform/font.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <zlib.h>

namespace {

constexpr uint8_t PSF1_MAGIC_0 = 0x36;
constexpr uint8_t PSF1_MAGIC_1 = 0x04;
constexpr int PSF1_HEADER_BYTES = 4;
constexpr int GLYPHS = 256;

const char* const FONT_DIRS[] = {"/usr/share/consolefonts", "/usr/share/kbd/consolefonts"};

constexpr const char* TEXT_FONT_FILE = "default8x16.psf.gz";
// The host's only 8 x 8 font with the PC layout is the Nordic code page, which differs
// from code page 437 in three characters; those three are drawn here.
constexpr const char* GRAPHICS_FONT_FILE = "cp865-8x8.psf.gz";

struct Glyph8 {
    uint8_t code;
    uint8_t rows[8];
};
constexpr Glyph8 CP437_8X8_FIXES[] = {
    {0x9B, {0x18, 0x18, 0x7E, 0xC0, 0xC0, 0x7E, 0x18, 0x18}}, // cent sign
    {0x9D, {0xCC, 0xCC, 0x78, 0xFC, 0x30, 0xFC, 0x30, 0x30}}, // yen sign
    {0xAF, {0x00, 0xCC, 0x66, 0x33, 0x66, 0xCC, 0x00, 0x00}}, // right guillemet
};

bool load_from_dirs(const char* file, int height, BitmapFont& font) {
    const char* override_dir = std::getenv("ASTRIVEL_FONT_DIR");
    if (override_dir != nullptr && *override_dir != '\0') {
        return font_load_psf((std::string(override_dir) + "/" + file).c_str(), height, font);
    }
    for (const char* dir : FONT_DIRS) {
        if (font_load_psf((std::string(dir) + "/" + file).c_str(), height, font)) {
            return true;
        }
    }
    return false;
}

void note_missing(const char* file) {
    std::fprintf(stderr,
                 "astrivel: console font %s not found (install the console-data package); "
                 "text will not be drawn\n",
                 file);
}

} // namespace

bool font_load_psf(const char* path, int height, BitmapFont& font) {
    font = {};
    gzFile in = gzopen(path, "rb");
    if (in == nullptr) {
        return false;
    }
    uint8_t header[PSF1_HEADER_BYTES] = {};
    bool ok = gzread(in, header, sizeof header) == static_cast<int>(sizeof header) &&
              header[0] == PSF1_MAGIC_0 && header[1] == PSF1_MAGIC_1 && header[3] == height;
    for (int glyph = 0; ok && glyph < GLYPHS; ++glyph) {
        ok = gzread(in, font.rows[glyph], static_cast<unsigned>(height)) == height;
    }
    gzclose(in);
    if (!ok) {
        font = {};
        return false;
    }
    font.loaded = true;
    font.height = height;
    return true;
}

const BitmapFont& font_8x16() {
    static BitmapFont font;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (!load_from_dirs(TEXT_FONT_FILE, 16, font)) {
            note_missing(TEXT_FONT_FILE);
            font.height = 16;
        }
    }
    return font;
}

const BitmapFont& font_8x8() {
    static BitmapFont font;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (load_from_dirs(GRAPHICS_FONT_FILE, 8, font)) {
            for (const Glyph8& fix : CP437_8X8_FIXES) {
                for (int row = 0; row < 8; ++row) {
                    font.rows[fix.code][row] = fix.rows[row];
                }
            }
        } else {
            note_missing(GRAPHICS_FONT_FILE);
            font.height = 8;
        }
    }
    return font;
}
