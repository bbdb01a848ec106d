// The start of a guiding run, the clearing of its statistics, and the desired x of the
// Scanning sweep.
#include "core/app.h"
#include "core/settings.h"
#include "core/timing.h"
#include "tracking/guiding_engine.h"

#include <algorithm>
#include <iterator>

double max_correction_time(int16_t max_move_hundredths, int16_t speed_hundredths) {
    // A speed of 0 cannot come from the forms; it is taken as the least one.
    const int speed = speed_hundredths > 0 ? speed_hundredths : 1;
    return static_cast<double>(max_move_hundredths) / speed;
}

int16_t centred_box_origin(double position, int centre, int16_t limit) {
    const int origin = static_cast<int>(position - centre);
    return static_cast<int16_t>(std::clamp(origin, 0, static_cast<int>(limit)));
}

void clear_track_stats() {
    TrackState& t = track_state;
    t.accum_total = 0;
    std::fill(std::begin(t.column_sums), std::end(t.column_sums), 0);
    std::fill(std::begin(t.row_sums), std::end(t.row_sums), 0);
    for (auto& row : t.accum_box) {
        std::fill(std::begin(row), std::end(row), 0);
    }
    t.last_dir_x = 0.0;
    t.last_dir_y = 0.0;
    t.ring_sum_x = t.ring_sum_y = t.ring_sum_sq_x = t.ring_sum_sq_y = 0.0;
    for (double* ring : {t.ring_err_x, t.ring_err_y, t.ring_sq_x, t.ring_sq_y}) {
        std::fill(ring, ring + ERROR_RING_SLOTS, 0.0);
    }
    t.ring_index = 0;
}

void erase_error_time() {
    TrackState& t = track_state;
    std::fill(std::begin(t.et_points_x), std::end(t.et_points_x), ERROR_TIME_EMPTY);
    std::fill(std::begin(t.et_points_y), std::end(t.et_points_y), ERROR_TIME_EMPTY);
    t.et_index = 0;
}

void track_reset() {
    TrackState& t = track_state;
    const Settings& s = settings;
    clear_track_stats();
    erase_error_time();
    // An averaging window of no cycles (only from a hand-edited file) would never complete.
    t.window_len = std::max<int16_t>(s.Average_count, 1);
    t.window_count = 0;
    t.err_sum_x = t.err_sum_y = 0.0;
    t.err_x = t.err_y = 0.0;
    t.miss_count = 0;
    t.max_time[RelayXPlus] = max_correction_time(s.Max_move, s.X_plus_Speed);
    t.max_time[RelayXMinus] = max_correction_time(s.Max_move, s.X_minus_Speed);
    t.max_time[RelayYPlus] = max_correction_time(s.Max_move, s.Y_plus_Speed);
    t.max_time[RelayYMinus] = max_correction_time(s.Max_move, s.Y_minus_Speed);
    // The origin comes from the settings; one outside the image (a hand-edited file) is
    // brought inside, so that the box is never read from beyond the image.
    t.box_pixel = std::clamp<int16_t>(s.Track_pixel_start, 0, TRACK_BOX_PIXEL_MAX);
    t.box_line = std::clamp<int16_t>(s.Track_line_start, 0, TRACK_BOX_LINE_MAX);
    for (int r = 0; r < TRACK_BOX_LINES; ++r) {
        const uint8_t* line = ImageBuffer + (t.box_line + r) * IMAGE_WIDTH + t.box_pixel;
        std::copy(line, line + TRACK_BOX_PIXELS, t.box[r]);
    }
    estimate_background(0);
    find_centroid(1);
}

void track_start_fixed() {
    TrackState& t = track_state;
    track_reset();
    t.fixed_x = static_cast<int>(t.star_x + 0.5);
    t.fixed_y = static_cast<int>(t.star_y + 0.5);
    t.box_pixel = centred_box_origin(t.fixed_x, TRACK_BOX_CENTRE_COLUMN, TRACK_BOX_PIXEL_MAX);
    t.box_line = centred_box_origin(t.fixed_y, TRACK_BOX_CENTRE_ROW, TRACK_BOX_LINE_MAX);
    settings.Track_pixel_start = t.box_pixel;
    settings.Track_line_start = t.box_line;
}

double scan_desired_x() {
    const TrackState& t = track_state;
    const Settings& s = settings;
    // A period of 0 cannot come from the forms; the sweep then takes the shortest time.
    const uint32_t half = t.scan_half_ticks > 0 ? static_cast<uint32_t>(t.scan_half_ticks) : 1;
    const uint32_t elapsed = tick_count() - static_cast<uint32_t>(t.scan_start);
    uint32_t phase = elapsed % (2 * half);
    if (phase >= half) {
        phase = 2 * half - phase;
    }
    const double x = static_cast<double>(s.X_Max - s.X_Min) * phase / half + s.X_Min;
    if (x <= 0.0) {
        return 0.0;
    }
    return x >= 191.0 ? 191.0 : x;
}
