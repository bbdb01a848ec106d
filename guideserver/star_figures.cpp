#include "guideserver/star_figures.h"

#include <algorithm>
#include <cmath>

StarFigures star_figures(const TrackState& t, double x_in_box, double y_in_box) {
    // The noise: the spread of the pixels at or below the background level (no star there).
    double below_sum = 0.0;
    int below = 0;
    double light = 0.0, weighted_distance = 0.0;
    int lit = 0;
    for (int r = 0; r < TRACK_BOX_LINES; ++r) {
        for (int c = 0; c < TRACK_BOX_PIXELS; ++c) {
            const int v = t.box[r][c];
            const int w = v - t.background;
            if (w > 0) {
                light += w;
                weighted_distance += w * std::hypot(c - x_in_box, r - y_in_box);
                ++lit;
            } else {
                const double d = v - (t.background - 3);
                below_sum += d * d;
                ++below;
            }
        }
    }
    StarFigures f;
    if (light <= 0.0) {
        return f;
    }
    const double spread = below > 0 ? std::max(std::sqrt(below_sum / below), 1.0) : 1.0;
    f.snr = light / (spread * std::sqrt(static_cast<double>(lit)));
    f.hfd = 2.0 * weighted_distance / light;
    return f;
}
