#include "display/zoom_in.h"

#include "core/app.h"
#include "core/data_buffer.h"

#include <algorithm>
#include <cstring>

namespace {

// The four quarter steps from a towards b, rounded.
void quarter_steps(int a, int b, uint8_t* out) {
    out[0] = static_cast<uint8_t>(a);
    out[1] = static_cast<uint8_t>((3 * a + b + 2) >> 2);
    out[2] = static_cast<uint8_t>((a + b + 1) >> 1);
    out[3] = static_cast<uint8_t>((a + 3 * b + 2) >> 2);
}

uint8_t* line_at(uint8_t* image, int line) { return image + line * IMAGE_WIDTH; }

// Moves the region into the bottom-right corner. The corner lies below and to the right of
// every region, so copying from the last sample backwards reads each sample before it can
// be overwritten.
void move_region_to_corner(uint8_t* image, int x, int line) {
    for (int k = ZOOM_REGION_LINES - 1; k >= 0; --k) {
        const uint8_t* from = line_at(image, line + k) + x;
        uint8_t* to = line_at(image, ZOOM_LAST_LINE + k) + ZOOM_LAST_PIXEL;
        for (int j = ZOOM_REGION_PIXELS - 1; j >= 0; --j) {
            to[j] = from[j];
        }
    }
}

} // namespace

void zoom_in_image(uint8_t* image, int x, int line) {
    x = std::clamp(x, 0, ZOOM_LAST_PIXEL);
    line = std::clamp(line, 0, ZOOM_LAST_LINE);
    move_region_to_corner(image, x, line);
    // Corner line k widens into line 4k. For the last lines these overlap (line 164 is both
    // corner line 41 and line 4 x 41), so each corner line is read whole before writing.
    for (int k = 0; k < ZOOM_REGION_LINES; ++k) {
        uint8_t corner[ZOOM_REGION_PIXELS];
        std::memcpy(corner, line_at(image, ZOOM_LAST_LINE + k) + ZOOM_LAST_PIXEL, sizeof corner);
        uint8_t* wide = line_at(image, ZOOM_FACTOR * k);
        for (int m = 0; m < ZOOM_REGION_PIXELS - 1; ++m) {
            quarter_steps(corner[m], corner[m + 1], wide + ZOOM_FACTOR * m);
        }
    }
    // The three lines between each pair of widened lines.
    for (int k = 0; k < ZOOM_REGION_LINES - 1; ++k) {
        const uint8_t* p = line_at(image, ZOOM_FACTOR * k);
        const uint8_t* q = line_at(image, ZOOM_FACTOR * (k + 1));
        for (int i = 0; i < IMAGE_WIDTH; ++i) {
            uint8_t steps[ZOOM_FACTOR];
            quarter_steps(p[i], q[i], steps);
            for (int s = 1; s < ZOOM_FACTOR; ++s) {
                line_at(image, ZOOM_FACTOR * k + s)[i] = steps[s];
            }
        }
    }
}

void zoom_in(int x, int line) {
    data_buffer.modified = 1;
    if (ImageBuffer != nullptr) {
        zoom_in_image(ImageBuffer, x, line);
    }
}
