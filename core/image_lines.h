// The image in memory as the place downloaded lines go: line n of a frame at image line n,
// from pixel 0, as it came.
#pragma once

#include <cstdint>

// Stores count pixels as image line `line`; a line below the image is dropped.
void store_image_line(int line, const uint8_t* pixels, int count);
// Clears the image's lines from `line` to its last.
void clear_image_lines_from(int line);
