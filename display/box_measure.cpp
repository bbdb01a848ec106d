#include "display/box_measure.h"

#include "core/app.h"

#include <algorithm>

int next_box_size(int n) { return n + 2 > MAX_BOX_SIZE ? MIN_BOX_SIZE : n + 2; }

int32_t box_sum(const uint8_t* image, int x, int line, int n) {
    const int h = n >> 1;
    int32_t sum = 0;
    for (int i = 0; i < n; ++i) {
        const int r = std::clamp(line + i - h, 0, IMAGE_LINES - 1);
        for (int j = 0; j < n; ++j) {
            const int c = std::clamp(x + j - h, 0, IMAGE_WIDTH - 1);
            sum += image[r * IMAGE_WIDTH + c];
        }
    }
    return sum;
}

int32_t box_mean_tenths(int32_t sum, int n) {
    const int32_t samples = n * n;
    return samples > 0 ? (10 * sum + samples / 2) / samples : 0;
}

namespace {

// sum / weight rounded to the nearest whole pixel, halves away from zero, so that a star
// one pixel up or left is found as far from the cross as one down or right.
int rounded_offset(int32_t sum, int32_t weight) {
    const int32_t half = weight / 2;
    return static_cast<int>(sum >= 0 ? (sum + half) / weight : (sum - half) / weight);
}

} // namespace

CentroidOffset centroid_offset(const uint8_t* image, int x, int line, int n,
                               int32_t background_sum) {
    if (n <= 0 || n > MAX_BOX_SIZE) {
        return {};
    }
    const int h = n >> 1;
    const int32_t threshold = background_sum / (n * n);
    int16_t weight = 0;
    int32_t sum_x = 0;
    int32_t sum_y = 0;
    // Box lines and pixels past an edge of the image are left out: read as a copy of an edge
    // line (as the sums do), they would pull the centroid towards or away from the edge and
    // put it where no star is.
    for (int i = 0; i < n; ++i) {
        const int r = line + i - h;
        if (r < 0 || r >= IMAGE_LINES) {
            continue;
        }
        for (int j = 0; j < n; ++j) {
            const int c = x + j - h;
            if (c < 0 || c >= IMAGE_WIDTH) {
                continue;
            }
            const int32_t v = image[r * IMAGE_WIDTH + c];
            if (v >= threshold) {
                const int32_t w = v - threshold;
                weight = static_cast<int16_t>(weight + w);
                sum_x += w * (j - h);
                sum_y += w * (i - h);
            }
        }
    }
    if (weight <= 0) {
        return {};
    }
    return {rounded_offset(sum_x, weight), rounded_offset(sum_y, weight)};
}
