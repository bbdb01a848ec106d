// Contrast: the histogram and automatic contrast, and the two mappings from samples to
// display levels (fixed point for the whole image, exact division row by row).
#include "core/app.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "display/render.h"
#include "display/screen_geometry.h"

#include <algorithm>
#include <cstring>

HistogramResult histogram;

namespace {

constexpr int MIN_AUTO_RANGE = 4;

struct HistogramRegion {
    int lines;
    int pixels;
    uint32_t count_1;
    uint32_t count_20;
    uint32_t count_96;
};

HistogramRegion histogram_region(int frame_mode) {
    const int16_t state = focus.focus_state;
    if (frame_mode == FRAME_QUARTER && state == FocusQuarterLocated) {
        return {83, 96, 79, 1594, 7671};
    }
    if (frame_mode == FRAME_TRACK && state == FocusTrackLocated) {
        return settings.Focus_zoom != 0 ? HistogramRegion{108, 128, 138, 2765, 13271}
                                        : HistogramRegion{28, 33, 9, 185, 835};
    }
    if (frame_mode == FRAME_HALF) {
        return {82, 192, 157, 3149, 15158};
    }
    if (frame_mode == FRAME_SPOT) {
        return {28, 33, 9, 185, 886};
    }
    return {IMAGE_LINES, IMAGE_WIDTH, 317, 6336, 30500};
}

// The range as the fixed-point mapping takes it: 8 bits, and never 0 (a damaged
// configuration file can hold 0; every sample above the background then shows at the top).
int fixed_point_range() {
    const int range = settings.Contrast_range & 0xFF;
    return range == 0 ? 1 : range;
}

} // namespace

void image_histogram(int show, int frame_mode, int x0, int y0) {
    HistogramResult& h = histogram;
    const HistogramRegion region = histogram_region(frame_mode);
    std::memset(h.counts, 0, sizeof h.counts);
    const int last_line = std::min(y0 + region.lines, IMAGE_LINES);
    const int last_pixel = std::min(x0 + region.pixels, IMAGE_WIDTH);
    for (int y = std::max(y0, 0); y < last_line; ++y) {
        const uint8_t* row = ImageBuffer + y * IMAGE_WIDTH;
        for (int x = std::max(x0, 0); x < last_pixel; ++x) {
            ++h.counts[row[x]];
        }
    }
    h.weighted_sum = 0;
    for (int v = 0; v < 256; ++v) {
        h.weighted_sum += static_cast<uint32_t>(h.counts[v]) * static_cast<uint32_t>(v);
    }
    h.pixel_count = static_cast<uint16_t>(region.lines * region.pixels);
    // 0 doubles as "not found yet", so a threshold passed at 0 is found again at 1.
    h.level_1 = 0;
    h.level_20 = 0;
    h.level_96 = 0;
    uint32_t total = 0;
    for (int v = 0; v < 256; ++v) {
        total += h.counts[v];
        if (total > region.count_1 && h.level_1 == 0) {
            h.level_1 = static_cast<uint8_t>(v);
        }
        if (total > region.count_20 && h.level_20 == 0) {
            h.level_20 = static_cast<uint8_t>(v);
        }
        if (total > region.count_96) {
            h.level_96 = static_cast<uint8_t>(v);
            break;
        }
    }
    if (show == 1) {
        show_histogram_screen();
    }
}

void apply_automatic_contrast() {
    settings.Contrast_background = histogram.level_20;
    settings.Contrast_range =
        static_cast<int16_t>(std::max(histogram.level_96 - histogram.level_20, MIN_AUTO_RANGE));
}

void map_contrast() {
    if (render_buffer == nullptr) {
        return;
    }
    const auto background = static_cast<uint8_t>(settings.Contrast_background);
    const int range = fixed_point_range();
    const auto top = static_cast<uint8_t>(screen_geometry.top_level);
    const auto scale = static_cast<uint16_t>((screen_geometry.top_level * 256) / range);
    for (int i = 0; i < IMAGE_PIXELS; ++i) {
        const uint8_t v = ImageBuffer[i];
        const int d = v - background;
        uint8_t level = 0;
        if (d > 0) {
            level = d < range ? static_cast<uint8_t>(static_cast<uint16_t>(d * scale) >> 8) : top;
        }
        render_buffer[i] = level;
    }
}

void map_row_contrast(const uint8_t* samples, int count, uint8_t* levels) {
    const int background = settings.Contrast_background;
    // Held to at least 1 like the fixed-point range, so a sample at the background is 0.
    const int range = std::max<int>(settings.Contrast_range, 1);
    const int top = screen_geometry.top_level;
    for (int i = 0; i < count; ++i) {
        const auto d = static_cast<int16_t>(samples[i] - background);
        if (d < 0) {
            levels[i] = 0;
        } else if (d >= range) {
            levels[i] = static_cast<uint8_t>(top);
        } else {
            levels[i] = static_cast<uint8_t>(d * top / range);
        }
    }
}
