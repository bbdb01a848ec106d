// The errors of a cycle, the averaging window and the correction law that turns a window's
// mean error into a relay closing time; and the rings of the last 16 errors for the displays.
#include "core/settings.h"
#include "tracking/guiding_engine.h"
#include "tracking/scan_status.h"

#include <cmath>

namespace {

RelayEntry relay_entry(int16_t speed, int16_t hysteresis, double max_time) {
    return RelayEntry{speed, hysteresis, max_time};
}

void add_to_rings(TrackState& t) {
    const int i = t.ring_index;
    t.ring_sum_x -= t.ring_err_x[i];
    t.ring_sum_y -= t.ring_err_y[i];
    t.ring_sum_sq_x -= t.ring_sq_x[i];
    t.ring_sum_sq_y -= t.ring_sq_y[i];
    t.ring_err_x[i] = t.err_x;
    t.ring_err_y[i] = t.err_y;
    t.ring_sq_x[i] = t.err_x * t.err_x;
    t.ring_sq_y[i] = t.err_y * t.err_y;
    t.ring_sum_x += t.ring_err_x[i];
    t.ring_sum_y += t.ring_err_y[i];
    t.ring_sum_sq_x += t.ring_sq_x[i];
    t.ring_sum_sq_y += t.ring_sq_y[i];
    t.ring_index = static_cast<int16_t>((i + 1) % ERROR_RING_SLOTS);
}

void correct_window(TrackState& t) {
    const Settings& s = settings;
    const double aggressiveness = s.Aggressiveness;
    t.corr_x =
        correction_time(t.mean_x, t.last_dir_x,
                        relay_entry(s.X_plus_Speed, s.X_plus_Hyster, t.max_time[RelayXPlus]),
                        relay_entry(s.X_minus_Speed, s.X_minus_Hyster, t.max_time[RelayXMinus]),
                        aggressiveness, s.Min_move);
    t.corr_y =
        correction_time(t.mean_y, t.last_dir_y,
                        relay_entry(s.Y_plus_Speed, s.Y_plus_Hyster, t.max_time[RelayYPlus]),
                        relay_entry(s.Y_minus_Speed, s.Y_minus_Hyster, t.max_time[RelayYMinus]),
                        aggressiveness, s.Min_move);
    if (t.mean_x != 0.0) {
        t.last_dir_x = t.mean_x;
    }
    if (t.mean_y != 0.0) {
        t.last_dir_y = t.mean_y;
    }
}

} // namespace

double correction_time(double mean, double last_dir, const RelayEntry& plus,
                       const RelayEntry& minus, double aggressiveness, int16_t min_move_ms) {
    const bool towards_minus = mean >= 0.0;
    const RelayEntry& entry = towards_minus ? minus : plus;
    const bool reversal = towards_minus ? last_dir < 0.0 : last_dir > 0.0;
    // A speed of 0 cannot come from the forms; it is taken as the least one.
    const int speed = entry.speed_hundredths > 0 ? entry.speed_hundredths : 1;
    double t = aggressiveness * 100.0 * std::fabs(mean) / speed;
    if (t >= entry.max_time_s) {
        t = entry.max_time_s;
    }
    if (reversal) {
        t += entry.hysteresis_hundredths * 0.01;
    }
    if (t >= LONGEST_CORRECTION_S) {
        t = LONGEST_CORRECTION_S;
    } else if (t <= min_move_ms / 1000.0) {
        t = 0.0;
    }
    return t;
}

void update_errors() {
    TrackState& t = track_state;
    if (settings.Mode == TRACK_MODE_SCANNING) {
        show_scan_step(SCAN_STEP_ERRORS);
        t.desired_x = scan_desired_x();
    } else {
        t.desired_x = t.fixed_x;
    }
    t.desired_y = t.fixed_y;
    if (t.star_x < 0.0) {
        if (t.miss_count < MISS_COUNT_MAX) {
            ++t.miss_count;
        }
        return;
    }
    t.miss_count = 0;
    ++t.window_count;
    t.err_x = t.star_x - t.desired_x;
    t.err_y = t.star_y - t.desired_y;
    t.err_sum_x += t.err_x;
    t.err_sum_y += t.err_y;
    t.mean_x = t.err_sum_x / t.window_count;
    t.mean_y = t.err_sum_y / t.window_count;
    if (t.window_count == t.window_len) {
        correct_window(t);
    } else {
        t.corr_x = 0.0;
        t.corr_y = 0.0;
    }
    add_to_rings(t);
}
