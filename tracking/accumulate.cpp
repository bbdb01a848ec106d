// The accumulated statistics of a run: the sum of the boxes, its row and column profiles,
// and the seeing estimates taken from the profiles' widths.
#include "tracking/accumulate.h"
#include "core/settings.h"

#include <algorithm>
#include <climits>

namespace {

// The first smallest of the sums.
int32_t smallest(const int32_t* sums, int count) { return *std::min_element(sums, sums + count); }

} // namespace

double profile_width_arcsec(int64_t total, int count, int32_t lowest, int32_t centre,
                            double pixel_mm, float focal_length_inches) {
    const int64_t area = total - static_cast<int64_t>(count) * lowest;
    const int64_t height = static_cast<int64_t>(centre) - lowest;
    if (area <= 0 || height <= 0) {
        return -1.0;
    }
    return static_cast<double>(area) / static_cast<double>(height) *
           arcsec_per_pixel(pixel_mm, focal_length_inches);
}

void accumulate_box() {
    TrackState& t = track_state;
    for (int r = 0; r < TRACK_BOX_LINES; ++r) {
        int32_t s = 0;
        for (int c = 0; c < TRACK_BOX_PIXELS; ++c) {
            s += t.box[r][c];
        }
        t.row_sums[r] += s;
        t.accum_total += s;
    }
    for (int c = 0; c < TRACK_BOX_PIXELS; ++c) {
        int32_t s = 0;
        for (int r = 0; r < TRACK_BOX_LINES; ++r) {
            s += t.box[r][c];
        }
        t.column_sums[c] += s;
    }
    // A value that raises the maximum is not compared with the minimum.
    t.accum_max = 0;
    t.accum_min = INT32_MAX;
    for (int r = 0; r < TRACK_BOX_LINES; ++r) {
        for (int c = 0; c < TRACK_BOX_PIXELS; ++c) {
            const int32_t v = t.accum_box[r][c] += t.box[r][c];
            if (v > t.accum_max) {
                t.accum_max = v;
            } else if (v < t.accum_min) {
                t.accum_min = v;
            }
        }
    }
    const float focal_length = settings.Focal_length;
    t.seeing_y =
        profile_width_arcsec(t.accum_total, TRACK_BOX_LINES, smallest(t.row_sums, TRACK_BOX_LINES),
                             t.row_sums[TRACK_BOX_CENTRE_ROW], PIXEL_HEIGHT_MM, focal_length);
    t.seeing_x = profile_width_arcsec(
        t.accum_total, TRACK_BOX_PIXELS, smallest(t.column_sums, TRACK_BOX_PIXELS),
        t.column_sums[TRACK_BOX_CENTRE_COLUMN], PIXEL_WIDTH_MM, focal_length);
}
