// The four-times enlargement of a 49 x 42 region into the whole image, in place.
#pragma once

#include <cstdint>

inline constexpr int ZOOM_REGION_PIXELS = 49;
inline constexpr int ZOOM_REGION_LINES = 42;
inline constexpr int ZOOM_FACTOR = 4;
// The last top-left corner that keeps the region inside the image.
inline constexpr int ZOOM_LAST_PIXEL = 192 - ZOOM_REGION_PIXELS; // 143
inline constexpr int ZOOM_LAST_LINE = 165 - ZOOM_REGION_LINES;   // 123

// Enlarges the region at pixels x..x+48, lines line..line+41 of a 192 x 165 image into the
// whole image by bilinear interpolation in quarter steps. No second image buffer is needed:
// the region is first moved to the bottom-right corner, then widened and interpolated from
// there. A corner past the last one is taken as the last one.
void zoom_in_image(uint8_t* image, int x, int line);

// The same on the image in memory; marks it modified.
void zoom_in(int x, int line);
