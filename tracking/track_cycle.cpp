#include "tracking/track_cycle.h"

#include "core/camera_options.h"
#include "core/settings.h"
#include "focus/focus_lines.h"
#include "platform/textscreen.h"
#include "tracking/accumulate.h"
#include "tracking/guiding_engine.h"
#include "tracking/relay_pulse.h"
#include "tracking/track_log.h"
#include "tracking/track_screen.h"

#include <algorithm>

namespace {

constexpr int16_t LEAST_RANGE = 4;
// The live box is shown from a little below its background.
constexpr int16_t BACKGROUND_MARGIN = 2;

} // namespace

DisplayRange live_box_range(int16_t box_background, int peak) {
    DisplayRange d;
    d.background = static_cast<int16_t>(std::max(box_background - BACKGROUND_MARGIN, 0));
    d.range = static_cast<int16_t>(std::max(peak - d.background, static_cast<int>(LEAST_RANGE)));
    return d;
}

void track_box_display_range() {
    const auto& box = track_state.box;
    const auto [lowest, highest] = std::minmax_element(&box[0][0], &box[0][0] + TRACK_BOX_CELLS);
    settings.Contrast_range =
        static_cast<int16_t>(std::max(*highest - *lowest, static_cast<int>(LEAST_RANGE)));
    settings.Contrast_background = *lowest;
    settings.Focus_contrast = 0;
}

void signal_lost_star() {
    if (track_state.miss_count < MISS_COUNT_MAX) {
        return;
    }
    con_bell();
    pulse_relay({.relay = LostStarSignal,
                 .hundredths = LOST_STAR_SIGNAL_HUNDREDTHS,
                 .antiblooming = camera_options.antiblooming != 0});
}

CameraError track_cycle() {
    TrackState& t = track_state;
    estimate_background(0);
    find_centroid(0);
    update_errors();
    accumulate_box();
    draw_panel_values();
    signal_lost_star();
    write_track_log_line();
    show_track_log_problem();
    update_accum_graph();
    const CameraError r = apply_corrections();
    const DisplayRange range = live_box_range(t.background, line_peak_search.found.value);
    settings.Contrast_background = range.background;
    settings.Contrast_range = range.range;
    if (t.window_count == t.window_len) {
        t.window_count = 0;
        t.err_sum_x = 0.0;
        t.err_sum_y = 0.0;
    }
    return r;
}
