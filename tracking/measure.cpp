// The measurement of the guide star in the box: the background level from the box's
// histogram, then the centroid of what lies above it.
#include "core/settings.h"
#include "tracking/guiding_engine.h"
#include "tracking/scan_status.h"

#include <algorithm>

namespace {

// The window the centroid is taken over: its origin in the box and its size.
struct CentroidWindow {
    int column = 0;
    int row = 0;
    int columns = TRACK_BOX_PIXELS;
    int rows = TRACK_BOX_LINES;
};

struct BoxCell {
    int column = 4;
    int row = 4;
};

// The first brightest pixel in reading order; (4, 4) in a box of zeros.
BoxCell brightest_cell(const TrackState& t) {
    int best = 0;
    BoxCell cell;
    for (int r = 0; r < TRACK_BOX_LINES; ++r) {
        for (int c = 0; c < TRACK_BOX_PIXELS; ++c) {
            if (t.box[r][c] > best) {
                best = t.box[r][c];
                cell = {c, r};
            }
        }
    }
    return cell;
}

// The 9 x 9 window around the first brightest pixel in reading order, pushed inside the box.
CentroidWindow small_window(const TrackState& t) {
    const BoxCell best = brightest_cell(t);
    CentroidWindow w;
    w.columns = SMALL_WINDOW;
    w.rows = SMALL_WINDOW;
    w.column = best.column - 4;
    if (w.column <= 0) {
        w.column = 0;
    } else if (w.column >= TRACK_BOX_PIXELS - SMALL_WINDOW) {
        w.column = TRACK_BOX_PIXELS - SMALL_WINDOW;
    }
    w.row = best.row - 4;
    if (w.row <= 0) {
        w.row = 0;
    } else if (w.row >= TRACK_BOX_LINES - SMALL_WINDOW) {
        w.row = TRACK_BOX_LINES - SMALL_WINDOW;
    }
    return w;
}

// The sum of the pixels around a cell (3 x 3, fewer at the box's edge) and their number.
struct SpotLight {
    int64_t sum = 0;
    int64_t count = 0;
};

SpotLight light_around(const TrackState& t, BoxCell cell) {
    SpotLight light;
    for (int r = std::max(cell.row - 1, 0); r <= std::min(cell.row + 1, TRACK_BOX_LINES - 1); ++r) {
        for (int c = std::max(cell.column - 1, 0);
             c <= std::min(cell.column + 1, TRACK_BOX_PIXELS - 1); ++c) {
            light.sum += t.box[r][c];
            ++light.count;
        }
    }
    return light;
}

struct WeightSums {
    int32_t total = 0;
    int32_t x = 0; // sum of window column index x weight
    int32_t y = 0; // sum of window row index x weight
};

WeightSums weight_sums(const TrackState& t, const CentroidWindow& w) {
    WeightSums s;
    for (int j = 0; j < w.rows; ++j) {
        for (int i = 0; i < w.columns; ++i) {
            const int32_t weight = t.box[w.row + j][w.column + i] - t.background;
            if (weight > 0) {
                s.total += weight;
                s.x += i * weight;
                s.y += j * weight;
            }
        }
    }
    return s;
}

} // namespace

bool star_stands_out(const TrackState& t) {
    const int median = t.background - BACKGROUND_OFFSET;
    int peak = 0;
    int64_t below = 0;     // pixels at or below the median, the median's own level counted half
    int64_t spread_sq = 0; // their squared distances from it, likewise
    int64_t total = 0;     // of all the box's pixels
    for (int v = 0; v < 256; ++v) {
        if (t.histogram[v] <= 0) {
            continue;
        }
        peak = v;
        total += int64_t{v} * t.histogram[v];
        if (v <= median) {
            const int64_t twice = v == median ? t.histogram[v] : 2 * int64_t{t.histogram[v]};
            below += twice;
            spread_sq += twice * (median - v) * (median - v);
        }
    }
    // Squares compared without a division: spread^2 = noise_sq / below.
    const int64_t noise_sq = std::max(spread_sq, below);
    const int64_t factor_sq = int64_t{STAR_NOISE_FACTOR} * STAR_NOISE_FACTOR;
    // The brightest pixel: (peak - median)^2 >= factor^2 x spread^2.
    const int64_t rise = peak - median;
    if (rise > 0 && rise * rise * below >= factor_sq * noise_sq) {
        return true;
    }
    // The light around it over the mean level, n pixels: 891 x (sum - n x total / 891), whose
    // square is to reach factor^2 x n x spread^2, times 891^2.
    const SpotLight light = light_around(t, brightest_cell(t));
    const int64_t cells = TRACK_BOX_CELLS;
    const int64_t excess = cells * light.sum - light.count * total;
    return excess > 0 &&
           excess * excess * below >= factor_sq * light.count * cells * cells * noise_sq;
}

void estimate_background(int show) {
    TrackState& t = track_state;
    if (show == 1 && settings.Mode == TRACK_MODE_SCANNING) {
        show_scan_step(SCAN_STEP_BACKGROUND);
    }
    for (int16_t& count : t.histogram) {
        count = 0;
    }
    for (const auto& row : t.box) {
        for (uint8_t v : row) {
            ++t.histogram[v];
        }
    }
    int below = 0;
    int median = 0;
    for (; median < 255; ++median) {
        below += t.histogram[median];
        if (below >= BACKGROUND_MEDIAN_COUNT) {
            break;
        }
    }
    t.background = static_cast<int16_t>(median + BACKGROUND_OFFSET);
}

void find_centroid(int start) {
    TrackState& t = track_state;
    const bool small = settings.Box_Size == BOX_SIZE_SMALL;
    if (start == 0 && settings.Mode == TRACK_MODE_SCANNING) {
        show_scan_step(SCAN_STEP_CENTROID);
    }
    const CentroidWindow w = small ? small_window(t) : CentroidWindow{};
    const WeightSums s = weight_sums(t, w);
    t.brightness = s.total;
    if (start == 1) {
        t.start_brightness = s.total;
        const int32_t least = small ? 2 : 4;
        t.star_threshold = s.total / 3 < least ? least : s.total / 3;
    }
    // (A threshold of 0 exists only before the first start; no weight is no star either.)
    // Noise alone is no star, however bright its sum.
    const bool found = t.brightness >= t.star_threshold && t.brightness > 0 && star_stands_out(t);
    if (start == 1) {
        t.start_star_found = found ? 1 : 0;
    }
    if (!found) {
        if (start == 1) {
            // No star to start on: the box centre.
            t.star_x = t.box_pixel + 16.5 + 0.5;
            t.star_y = t.box_line + 13.5 + 0.5;
        } else {
            t.star_x = -1.0;
            t.star_y = -1.0;
        }
        return;
    }
    t.star_x = t.box_pixel + w.column + static_cast<double>(s.x) / t.brightness;
    t.star_y = t.box_line + w.row + static_cast<double>(s.y) / t.brightness;
}
