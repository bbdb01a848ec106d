#include "core/image_lines.h"

#include "core/app.h"

#include <cstring>

void store_image_line(int line, const uint8_t* pixels, int count) {
    if (line < IMAGE_LINES) {
        std::memcpy(ImageBuffer + line * IMAGE_WIDTH, pixels, static_cast<size_t>(count));
    }
}

void clear_image_lines_from(int line) {
    std::memset(ImageBuffer + line * IMAGE_WIDTH, 0,
                static_cast<size_t>((IMAGE_LINES - line) * IMAGE_WIDTH));
}
