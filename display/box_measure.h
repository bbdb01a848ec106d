// Integer measurements of the square box around an image pixel: its sum, its mean in
// tenths and the brightness centroid, with the edge rules of each.
#pragma once

#include <cstdint>

// Box sizes cycle 3, 5, 7, 9, 11 (odd, so that the box has a centre pixel).
inline constexpr int MIN_BOX_SIZE = 3;
inline constexpr int MAX_BOX_SIZE = 11;

// The next box size of the cycle: 2 more, back to 3 after 11.
int next_box_size(int n);

// Sum of the n x n samples centred on (x, line) of a 192 x 165 image. Lines and pixels past
// an edge are clamped to it, so edge samples are counted again.
int32_t box_sum(const uint8_t* image, int x, int line, int n);

// The box mean in tenths, rounded: (10 sum + n^2 / 2) / n^2.
int32_t box_mean_tenths(int32_t sum, int n);

struct CentroidOffset {
    int dx = 0;
    int dy = 0;
};

// Offset of the brightness centroid from (x, line) over the n x n box, counting only what
// each sample exceeds the mean background per sample (background_sum / n^2) by. A box line
// that would run past the bottom is read at line 165 - n, a pixel past the right edge at
// pixel 192 - n, and anything before line or pixel 0 at 0. Rounded to whole pixels; zero
// when nothing exceeds the background.
CentroidOffset centroid_offset(const uint8_t* image, int x, int line, int n,
                               int32_t background_sum);
