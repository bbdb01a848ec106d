// Image rendering: from the 192 x 165 image buffer (or a partial frame in it) to screen
// pixels through smoothing, contrast mapping, negative, photo-mode stretching and the row
// writer of the video kind.
#pragma once

#include <cstdint>

struct FrameLayout {
    int16_t frame_lines = 165;
    int16_t frame_pixels = 192;
    int16_t draw_width = 192; // entries per drawn row after stretching
    int16_t frame_left = 0;
    int16_t frame_top = 0;
};

extern FrameLayout frame_layout;

struct HistogramResult {
    uint16_t counts[256] = {};
    uint32_t weighted_sum = 0;
    uint16_t pixel_count = 0;
    uint8_t level_1 = 0;
    uint8_t level_20 = 0;
    uint8_t level_96 = 0;
};

extern HistogramResult histogram;

// The widest row: photo mode at its largest aspect ratio stretches 192 entries to 249.
inline constexpr int MAX_ROW_ENTRIES = 249;

void compute_frame_layout();
void render_image();
void render_row(int line, int count, int premapped);
// Maps the whole image buffer into render_buffer (fixed point).
void map_contrast();
// Histogram of a region of the image buffer; show 1 also shows the histogram screen.
void image_histogram(int show, int frame_mode, int x0, int y0);
// Sets Contrast_background and Contrast_range from the histogram just taken.
void apply_automatic_contrast();
void render_track_box(int top, int left, int32_t low, int32_t high, int zoom);
// The error circle in the middle of the Accumulated panel (Settings.Error_diam, the radii
// of track_state, four times larger in XY Scatter or zoomed); draw 0 erases it.
void draw_track_circle(int draw);

// The steps of a row, for the row pipeline and its tests.
// 3 x 3 smoothing of the source row p with its neighbours q (above) and r (below).
void smooth_row(const uint8_t* q, const uint8_t* p, const uint8_t* r, int count, uint8_t* out);
// Row-by-row contrast mapping of raw samples to levels (exact division).
void map_row_contrast(const uint8_t* samples, int count, uint8_t* levels);
// Linear stretching of count levels to width entries.
void stretch_row(const uint8_t* levels, int count, int width, uint8_t* out);
// Draws n levels at frame line `line` with the video kind's scale and dither.
void write_row(int line, const uint8_t* levels, int n);
// The same at screen x instead of frame_left.
void write_row_at(int x, int line, const uint8_t* levels, int n);

// The histogram screen (text mode) for image_histogram(1, ...).
void show_histogram_screen();
