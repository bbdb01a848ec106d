#include "display/status_blocks.h"

#include "core/app.h"
#include "core/data_buffer.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "display/screen_geometry.h"
#include "platform/graphics.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int STATUS_BLOCK_RIGHT = 112;
constexpr int NARROW_STAMP_RIGHT = 315;
constexpr int WIDE_STAMP_RIGHT = 632;
constexpr size_t NARROW_STAMP_CHARACTERS = 40;

// Clears the three text rows of a status block starting at y.
void clear_status_block(int y) {
    clear_screen_rect(0, y, STATUS_BLOCK_RIGHT, y + 3 * screen_geometry.text_height - 1);
}

} // namespace

void clear_screen_rect(int left, int top, int right, int bottom) {
    switch (screen_geometry.display_kind) {
    case VideoVga16:
    case VideoEga:
    case VideoCga:
    case VideoHercules: gr_bar(left, top, right, bottom); break;
    case VideoVga256:
        // Straight into the frame buffer, like the row writers.
        for (int y = std::max(top, 0); y <= bottom; ++y) {
            uint8_t* row = gr_row(y);
            if (row == nullptr) {
                break;
            }
            for (int x = std::max(left, 0); x <= right && x <= gr_max_x(); ++x) {
                row[x] = 0;
            }
        }
        gr_touch();
        break;
    default: break;
    }
}

void draw_contrast_status(int text_row, int show) {
    if (app.focus_active != 0 && focus.focus_state == FocusAutoTrackLocated) {
        return;
    }
    const int h = screen_geometry.text_height;
    const int y = text_row * h;
    clear_status_block(y);
    if (show != 1) {
        return;
    }
    char line[32];
    gr_out_text(0, y, view_options.auto_contrast != 0 ? "Contrast-Auto" : "Contrast");
    std::snprintf(line, sizeof line, "Background:%3d", settings.Contrast_background);
    gr_out_text(0, y + h, line);
    std::snprintf(line, sizeof line, "Range     :%3d", settings.Contrast_range);
    gr_out_text(0, y + 2 * h, line);
}

void draw_smoothing_status(int text_row, int show) {
    const int h = screen_geometry.text_height;
    const int y = text_row * h;
    clear_status_block(y);
    if (show != 1) {
        return;
    }
    gr_out_text(0, y, view_options.smoothing != 0 ? "Smoothed" : "Unsmoothed");
    gr_out_text(0, y + h, data_buffer.zoomed != 0 ? "Zoomed" : "Unzoomed");
}

void draw_top_line_text(const char* text) {
    const int width = gr_text_width(text);
    if (screen_geometry.x_scale == 1) {
        const std::string shown = std::string(text).substr(0, NARROW_STAMP_CHARACTERS);
        gr_out_text(std::max(NARROW_STAMP_RIGHT - width, 0), 0, shown.c_str());
    } else {
        gr_out_text(WIDE_STAMP_RIGHT - width, 0, text);
    }
}

void draw_picture_stamp() { draw_top_line_text(data_buffer.note); }
