// The screen's picture scaled into a window: into the largest 4:3 area of it (the shape of
// the PC's monitor in every mode), centred, each window pixel showing the picture pixel
// under its centre. A rectangle of the picture that changed maps to the rectangle of the
// window that shows it, and only that is drawn again.
#pragma once

#include "platform/graphics_picture.h"
#include "platform/screen_changes.h"

#include <cstdint>
#include <vector>

struct PictureScale {
    int window_width = 0;
    int window_height = 0;
    int picture_width = 0;
    int picture_height = 0;
    PictureRect area; // in the window
    // For each column (row) of the area, the picture column (row) it shows; for each
    // picture column (row), and one past the last, the first column (row) of the area that
    // shows it or one after it.
    std::vector<int> source_x;
    std::vector<int> source_y;
    std::vector<int> first_x;
    std::vector<int> first_y;
};

PictureScale make_picture_scale(int window_width, int window_height, int picture_width,
                                int picture_height);
// Whether the scale is the one for these sizes.
bool picture_scale_fits(const PictureScale& scale, int window_width, int window_height,
                        int picture_width, int picture_height);
// The rectangle of the window that shows a rectangle of the picture (empty where no window
// pixel shows it).
PictureRect window_rect_of(const PictureScale& scale, const PictureRect& picture_rect);
// Fills a rectangle of the window (within the area) from the picture: out holds its rows of
// 0xRRGGBB pixels, pitch pixels apart.
void scale_picture_rect(const PictureScale& scale, const ScreenPicture& picture,
                        const PictureRect& window_rect, uint32_t* out, int pitch);
