// The guiding engine: the start of a run, the measurement of the guide star in the box, the
// errors and their averaging window, the correction law, the error rings and the desired x
// of the Scanning sweep. All of it acts on track_state and reads the settings.
#pragma once

#include "core/track_box.h"

#include <cstdint>

// Box pixels at or below this count (891 / 2) lie at or below the median.
inline constexpr int BACKGROUND_MEDIAN_COUNT = TRACK_BOX_CELLS / 2;
inline constexpr int BACKGROUND_OFFSET = 3; // the background is the median plus 3
// The small centroid window: 9 x 9 pixels around the brightest pixel.
inline constexpr int SMALL_WINDOW = 9;
// No correction is longer than this, in seconds.
inline constexpr double LONGEST_CORRECTION_S = 10.0;
inline constexpr int16_t MISS_COUNT_MAX = 4;

// Resets the guider for a run and takes the first measurement from ImageBuffer at the
// box origin of Settings.Track_pixel_start, Settings.Track_line_start.
void track_reset();
// Starts a Fixed run: reset, then the desired position is the start centroid rounded to
// whole pixels, and the box origin (here and in the settings) is centred on it.
void track_start_fixed();
// Sets histogram and background from the box. show 1 names the step in the Scanning mode.
void estimate_background(int show);
// Sets star_x, star_y and brightness (start 1: also start_brightness, star_threshold and
// start_star_found). A box whose star does not stand clearly above the noise of its
// background holds no star (star_stands_out).
void find_centroid(int start);
// How far above the background a star must stand to be one, in the background's noise:
// far enough that noise alone does not come so high in a box (the brightest of 891 pixels
// of noise lies some 3 spreads up, and 6 is rare; the light of the 3 x 3 pixels around it
// some 1 spread of their own up, and 6 is rarer still).
inline constexpr int STAR_NOISE_FACTOR = 7;
// Whether the box (its histogram and background as estimate_background sets them) holds a
// star: its brightest pixel stands at least STAR_NOISE_FACTOR spreads above the median, or
// the light of the 3 x 3 pixels around it (the first brightest in reading order; fewer at
// the box's edge) stands that many of its own spreads (3 for 9 pixels) above the box's
// mean level. The second catches a faint star whose light is spread over a few pixels; the
// first one that lies in a single pixel. The spread is the rms distance from the median of
// the pixels at or below it, where no star lies (the median's own level counts half, as
// half of it lies above), and at least one level.
bool star_stands_out(const TrackState& t);
// The errors of this cycle, the averaging window, the corrections and the rings.
void update_errors();
// The desired x of the Scanning sweep now.
double scan_desired_x();
// Clears the accumulated box and profiles, the rings and the direction memory.
void clear_track_stats();
// Empties the error-versus-time graph of the autoguiding screen.
void erase_error_time();

// The entries of one relay that the correction law reads.
struct RelayEntry {
    int16_t speed_hundredths = 100; // pixels per second x 100
    int16_t hysteresis_hundredths = 0;
    double max_time_s = 0.0;
};

// The correction time in seconds for one axis: mean is the window's mean error, last_dir
// the last non-zero mean of the axis. The plus entry serves negative means, the minus entry
// the others.
double correction_time(double mean, double last_dir, const RelayEntry& plus,
                       const RelayEntry& minus, double aggressiveness, int16_t min_move_ms);

// The box origin (pixel or line) that centres the box on a whole-pixel position: position -
// centre truncated, then kept within 0..limit.
int16_t centred_box_origin(double position, int centre, int16_t limit);

// The longest correction of a relay in seconds: Max_move over its speed.
double max_correction_time(int16_t max_move_hundredths, int16_t speed_hundredths);
