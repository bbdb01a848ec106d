// A test sky: a smooth gradient (brighter towards the lower right, as near a town) with a
// few stars of different brightness, one saturated and one off-centre near an edge.
#pragma once

#include "core/app.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace display_test {

struct FixtureStar {
    int x;
    int line;
    int peak; // above the sky
    double sigma;
};

inline constexpr FixtureStar FIXTURE_STARS[] = {
    {60, 40, 240, 2.0},                                           // saturates
    {140, 100, 150, 1.6}, {30, 130, 90, 1.3}, {185, 20, 60, 1.2}, // near the right edge
    {100, 160, 120, 1.5},                                         // near the bottom
};

inline int fixture_sky(int x, int line) { return 30 + (x * 20) / 191 + (line * 30) / 164; }

inline void make_sky_image(uint8_t* image) {
    for (int line = 0; line < IMAGE_LINES; ++line) {
        for (int x = 0; x < IMAGE_WIDTH; ++x) {
            double v = fixture_sky(x, line);
            for (const FixtureStar& s : FIXTURE_STARS) {
                const double dx = x - s.x;
                const double dy = line - s.line;
                v += s.peak * std::exp(-(dx * dx + dy * dy) / (2 * s.sigma * s.sigma));
            }
            image[line * IMAGE_WIDTH + x] = static_cast<uint8_t>(std::min(255.0, v + 0.5));
        }
    }
}

} // namespace display_test
