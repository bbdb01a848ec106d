#include "core/app.h"
#include "core/data_buffer.h"
#include "display/image_edits.h"

#include <algorithm>

void flip_horizontal() {
    for (int line = 0; line < IMAGE_LINES; ++line) {
        uint8_t* row = ImageBuffer + line * IMAGE_WIDTH;
        std::reverse(row, row + IMAGE_WIDTH);
    }
    data_buffer.modified = 1;
}

void flip_vertical() {
    for (int j = 0; j < IMAGE_LINES / 2; ++j) {
        std::swap_ranges(ImageBuffer + j * IMAGE_WIDTH, ImageBuffer + (j + 1) * IMAGE_WIDTH,
                         ImageBuffer + (IMAGE_LINES - 1 - j) * IMAGE_WIDTH);
    }
    data_buffer.modified = 1;
}
