/*
 * Works out once, for given window and picture sizes, which picture pixel each window pixel shows,
 * and then uses those tables for every redraw. Each axis gets a forward table for copying pixels
 * and a reverse one for finding the window rectangle of a changed picture rectangle. Callers check
 * that the scale still fits the sizes, map the changed rectangle, and fill the result.
 */
#include "platform/picture_scale.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr int ASPECT_WIDTH = 4;
constexpr int ASPECT_HEIGHT = 3;

// Which of source pixels each of count window pixels shows (the one under its centre), and
// for each source pixel the first window pixel at or after it.
void scale_axis(int count, int source, std::vector<int>& source_of, std::vector<int>& first_of) {
    source_of.resize(static_cast<size_t>(count));
    // Filling with count makes the extra last entry, and source pixels that no later window pixel
    // shows, point one past the end.
    first_of.assign(static_cast<size_t>(source) + 1, count);
    // Runs downwards so that the last write to a source pixel's entry is its smallest window
    // pixel.
    for (int d = count - 1; d >= 0; --d) {
        // The centre d + 1/2 is doubled to stay in whole numbers. For 4 window pixels over 2
        // source pixels this gives 0, 0, 1, 1, and first_of becomes 0, 2, 4.
        const int s = static_cast<int>((2 * static_cast<int64_t>(d) + 1) * source / (2 * count));
        source_of[static_cast<size_t>(d)] = s;
        first_of[static_cast<size_t>(s)] = d;
    }
    // When shrinking, skipped source pixels take the entry of the next one shown. For 2 window
    // pixels over 4 source pixels, which show 1 and 3, first_of ends as 0, 0, 1, 1, 2, so pixels 0
    // and 2 have width 0.
    for (int s = source - 1; s >= 0; --s) {
        first_of[static_cast<size_t>(s)] =
            std::min(first_of[static_cast<size_t>(s)], first_of[static_cast<size_t>(s) + 1]);
    }
}

} // namespace

PictureScale make_picture_scale(int window_width, int window_height, int picture_width,
                                int picture_height) {
    PictureScale scale;
    scale.window_width = window_width;
    scale.window_height = window_height;
    scale.picture_width = picture_width;
    scale.picture_height = picture_height;
    PictureRect area{0, 0, window_width, window_height};
    // Cross-multiplying compares the shapes without fractions. A 1920x1080 window is too wide
    // (5760 > 4320), so the area is 1440 wide and starts at x = 240.
    if (window_width * ASPECT_HEIGHT > window_height * ASPECT_WIDTH) {
        area.width = window_height * ASPECT_WIDTH / ASPECT_HEIGHT;
        area.x = (window_width - area.width) / 2;
    } else {
        area.height = window_width * ASPECT_HEIGHT / ASPECT_WIDTH;
        area.y = (window_height - area.height) / 2;
    }
    scale.area = area;
    scale_axis(area.width, picture_width, scale.source_x, scale.first_x);
    scale_axis(area.height, picture_height, scale.source_y, scale.first_y);
    return scale;
}

bool picture_scale_fits(const PictureScale& scale, int window_width, int window_height,
                        int picture_width, int picture_height) {
    return scale.window_width == window_width && scale.window_height == window_height &&
           scale.picture_width == picture_width && scale.picture_height == picture_height;
}

PictureRect window_rect_of(const PictureScale& scale, const PictureRect& picture_rect) {
    const auto at = [](const std::vector<int>& first, int s) {
        return first[static_cast<size_t>(s)];
    };
    // Both edges come from the same table, so picture rectangles that touch map to window
    // rectangles that touch, with no gap or overlap. The right edge may use the entry one past the
    // last pixel.
    const int left = at(scale.first_x, picture_rect.x);
    const int right = at(scale.first_x, picture_rect.x + picture_rect.width);
    const int top = at(scale.first_y, picture_rect.y);
    const int bottom = at(scale.first_y, picture_rect.y + picture_rect.height);
    return {scale.area.x + left, scale.area.y + top, right - left, bottom - top};
}

void scale_picture_rect(const PictureScale& scale, const ScreenPicture& picture,
                        const PictureRect& window_rect, uint32_t* out, int pitch) {
    // The tables count from the area's corner, so the window position is shifted first; out itself
    // starts at the rectangle's own first pixel.
    const int left = window_rect.x - scale.area.x;
    const int top = window_rect.y - scale.area.y;
    for (int y = 0; y < window_rect.height; ++y) {
        const uint32_t* row =
            &picture.pixels[static_cast<size_t>(scale.source_y[static_cast<size_t>(top + y)]) *
                            static_cast<size_t>(picture.width)];
        uint32_t* line = out + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = 0; x < window_rect.width; ++x) {
            line[x] = row[scale.source_x[static_cast<size_t>(left + x)]];
        }
    }
}
