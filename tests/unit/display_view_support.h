// Shared pieces of the crosshair and zoom view tests: an image of stars of known flux, the
// graphics text read back from the screen, and the fake-clock tick step.
#pragma once

#include "core/timing.h"
#include "display_test_support.h"
#include "platform/clock.h"
#include "platform/font.h"
#include "platform/keyboard.h"

#include <string>
#include <vector>

namespace display_test {

inline constexpr int KNOWN_SKY = 20;

// A 3 x 3 star added to the sky: flux (sum above the sky) 200 times its scale.
struct KnownStar {
    int x;
    int line;
    int scale;
};

inline constexpr KnownStar STAR_A = {50, 60, 1};   // flux 200, peak 100
inline constexpr KnownStar STAR_B = {120, 100, 2}; // flux 400, peak 180

inline void add_star(const KnownStar& s) {
    constexpr int PATTERN[3][3] = {{10, 20, 10}, {20, 80, 20}, {10, 20, 10}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            sample(s.x + j - 1, s.line + i - 1) =
                static_cast<uint8_t>(KNOWN_SKY + PATTERN[i][j] * s.scale);
}

inline void make_known_flux_image() {
    fill_image(KNOWN_SKY);
    add_star(STAR_A);
    add_star(STAR_B);
}

// The characters of the 8 x 8 font drawn from (x, y) on, one cell a character, read back by
// matching the dots of each cell with the glyphs; '?' for a cell that matches none. Stops
// after count cells or at the screen's edge.
inline std::string screen_text(int x, int y, int count) {
    const BitmapFont& font = font_8x8();
    std::string text;
    for (int c = 0; c < count && x + 8 * c + 7 <= gr_max_x(); ++c) {
        uint8_t rows[8] = {};
        for (int r = 0; r < 8; ++r)
            for (int d = 0; d < 8; ++d)
                if (gr_get_pixel(x + 8 * c + d, y + r) != 0)
                    rows[r] = static_cast<uint8_t>(rows[r] | (0x80 >> d));
        char found = '?';
        for (int ch = ' '; ch < 127 && found == '?'; ++ch) {
            bool same = true;
            for (int r = 0; r < 8 && same; ++r)
                same = font.rows[ch][r] == rows[r];
            if (same)
                found = static_cast<char>(ch);
        }
        text += found;
    }
    return text;
}

// The text of graphics text row `row` from x = 0, trailing blanks removed.
inline std::string text_row(int row, int count = 14) {
    std::string t = screen_text(0, row * screen_geometry.text_height, count);
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    return t;
}

// Lets n ticks of the fake clock pass (a tick is a little under 55 ms).
inline void pass_ticks(uint32_t n) {
    const uint32_t start = tick_count();
    while (tick_count() - start < n)
        plat_fake_advance_us(1000);
}

inline void press(const std::string& keys) {
    for (char ch : keys)
        kbd_push(static_cast<uint8_t>(ch), 0);
}

// The whole framebuffer, for before-and-after comparisons.
struct ScreenCopy {
    std::vector<uint8_t> pixels;
};

inline ScreenCopy copy_screen() {
    ScreenCopy s;
    for (int y = 0; y <= gr_max_y(); ++y)
        for (int x = 0; x <= gr_max_x(); ++x)
            s.pixels.push_back(static_cast<uint8_t>(gr_get_pixel(x, y)));
    return s;
}

// Screen positions whose colour differs from the copy.
inline int differing_pixels(const ScreenCopy& before) {
    int count = 0;
    size_t i = 0;
    for (int y = 0; y <= gr_max_y(); ++y)
        for (int x = 0; x <= gr_max_x(); ++x)
            count += gr_get_pixel(x, y) != before.pixels[i++] ? 1 : 0;
    return count;
}

} // namespace display_test
