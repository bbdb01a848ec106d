// The guiding engine's state: the 27 lines of 33 pixels around the guide star (filled line
// by line by the camera download while autoguiding), the measurement of the star in it, the
// errors and their averaging window, the correction times, and the statistics the
// autoguiding screen shows.
#pragma once

#include "core/focus_state.h"

#include <cstdint>

inline constexpr int TRACK_BOX_LINES = 27;
inline constexpr int TRACK_BOX_PIXELS = 33;
inline constexpr int TRACK_BOX_CELLS = TRACK_BOX_LINES * TRACK_BOX_PIXELS; // 891
inline constexpr int TRACK_BOX_CENTRE_COLUMN = 16;
inline constexpr int TRACK_BOX_CENTRE_ROW = 13;
// A box origin keeps the whole box inside the 192 x 165 image.
inline constexpr int16_t TRACK_BOX_PIXEL_MAX = 159;
inline constexpr int16_t TRACK_BOX_LINE_MAX = 138;

inline constexpr int ERROR_RING_SLOTS = 16;
// Points of the error-versus-time graph, and the mark of an empty slot.
inline constexpr int ERROR_TIME_SLOTS = 33;
inline constexpr int16_t ERROR_TIME_EMPTY = -32000;

// The four relays, and the lost-star signal that a pulse can time like one.
enum RelayIndex : int16_t {
    RelayXPlus = 0,
    RelayXMinus = 1,
    RelayYPlus = 2,
    RelayYMinus = 3,
    LostStarSignal = 4,
};

// Settings.Mode and the polarity settings X_Dir, Y_Dir.
inline constexpr int16_t TRACK_MODE_FIXED = 0;
inline constexpr int16_t TRACK_MODE_SCANNING = 1;
inline constexpr int16_t POLARITY_FORWARD = 0;
inline constexpr int16_t POLARITY_REVERSE = 1;
inline constexpr int16_t POLARITY_INACTIVE = 2;
// Settings.Box_Size.
inline constexpr int16_t BOX_SIZE_LARGE = 0;
inline constexpr int16_t BOX_SIZE_SMALL = 1;

// What focus mode was doing before Go, and its persisted settings with the display contrast
// (which a run sets for its live box): handed back at the end of a guiding run, however it
// ends (the box origin and the zoom excepted).
struct SavedFocusView {
    int16_t taken = 0; // kept by Go and not yet given back
    FocusRecord record = {};
    int16_t focus_active = 0;
    int16_t status_line_dirty = 0;
    int16_t Focus_frame_mode = 0;
    int16_t Focus_contrast = 0;
    int16_t Focus_delay = 0;
    int16_t Focus_zoom = 0;
    int16_t Focus_line_start = 0;
    int16_t Focus_pixel_start = 0;
    int16_t Track_line_start = 0;
    int16_t Track_pixel_start = 0;
    int16_t Contrast_background = 0;
    int16_t Contrast_range = 0;
};

struct TrackState {
    uint8_t box[TRACK_BOX_LINES][TRACK_BOX_PIXELS] = {};
    int16_t box_line = 0; // origin of the box in the image
    int16_t box_pixel = 0;

    // Measurement.
    int16_t histogram[256] = {};
    int16_t background = 0;
    int32_t brightness = 0; // sum of the above-background values used for the centroid
    int32_t start_brightness = 0;
    int32_t star_threshold = 0;   // least brightness at which a star counts as found
    int16_t start_star_found = 0; // the start box held a star (not only noise)
    double star_x = -1.0;         // -1.0 when no star was found
    double star_y = -1.0;

    // Desired position and error, in pixels (star minus desired).
    double fixed_x = 0.0;
    double fixed_y = 0.0;
    double desired_x = 0.0;
    double desired_y = 0.0;
    double err_x = 0.0;
    double err_y = 0.0;
    int16_t miss_count = 0; // cycles in a row without a star, 0 to 4

    // The averaging window.
    int16_t window_len = 1;
    int16_t window_count = 0;
    double err_sum_x = 0.0;
    double err_sum_y = 0.0;
    double mean_x = 0.0;
    double mean_y = 0.0;

    // Corrections in seconds (never negative), and the last non-zero window means, whose
    // signs say in which direction each axis was last corrected.
    double corr_x = 0.0;
    double corr_y = 0.0;
    double last_dir_x = 0.0;
    double last_dir_y = 0.0;
    double max_time[4] = {}; // longest correction per relay, seconds, by RelayIndex

    // Errors and squared errors of the last 16 cycles with a star, with their sums.
    double ring_err_x[ERROR_RING_SLOTS] = {};
    double ring_err_y[ERROR_RING_SLOTS] = {};
    double ring_sq_x[ERROR_RING_SLOTS] = {};
    double ring_sq_y[ERROR_RING_SLOTS] = {};
    double ring_sum_x = 0.0;
    double ring_sum_y = 0.0;
    double ring_sum_sq_x = 0.0;
    double ring_sum_sq_y = 0.0;
    int16_t ring_index = 0;

    // Sum of all guide boxes since the last clear, row-major, and what is derived from it.
    int32_t accum_box[TRACK_BOX_LINES][TRACK_BOX_PIXELS] = {};
    int32_t accum_min = 0;
    int32_t accum_max = 0;
    // Sum of all pixel values added. 64 bits: 891 pixels of up to 255 would carry a 32-bit
    // sum past its range after some 9400 cycles, a few hours of guiding.
    int64_t accum_total = 0;
    int32_t column_sums[TRACK_BOX_PIXELS] = {};
    int32_t row_sums[TRACK_BOX_LINES] = {};
    double seeing_x = -1.0; // profile widths in arcseconds; -1.0 when none
    double seeing_y = -1.0;
    double arcsec_per_pixel_x = 0.0;
    double arcsec_per_pixel_y = 0.0;

    // The Scanning sweep: half its period in ticks and the tick count at its start.
    int32_t scan_half_ticks = 0;
    int32_t scan_start = 0;

    SavedFocusView saved_view = {};

    // The autoguiding screen's error circle (radii in screen pixels) and the points of its
    // error-versus-time graph (screen y, ERROR_TIME_EMPTY for none).
    double circle_radius_x = 0.0;
    double circle_radius_y = 0.0;
    int16_t et_points_x[ERROR_TIME_SLOTS] = {};
    int16_t et_points_y[ERROR_TIME_SLOTS] = {};
    int16_t et_index = 0;
};

extern TrackState track_state;
