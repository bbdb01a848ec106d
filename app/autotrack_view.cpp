#include "app/autotrack_view.h"

#include "app/features.h"
#include "app/imaging_views.h"
#include "core/app.h"
#include "core/settings.h"
#include "core/track_box.h"
#include "display/graphics_mode.h"
#include "focus/focus_cycle.h"
#include "guideserver/guide_server.h"
#include "textui/status_messages.h"
#include "tracking/guiding_engine.h"
#include "tracking/scan_track.h"
#include "tracking/track_cycle.h"
#include "tracking/track_log.h"
#include "tracking/track_screen.h"
#include "tracking/track_view.h"

namespace {

// The Fixed mode starts its run here; the Scanning loop starts its own, on the same box.
int start_run() {
    if (settings.Mode == TRACK_MODE_SCANNING) {
        track_reset();
        return track_state.start_star_found;
    }
    track_start_fixed();
    if (track_state.start_star_found == 0) {
        return 0;
    }
    track_box_display_range();
    return 1;
}

// A guide cycle, and its step for the guiding server's clients.
CameraError cycle_and_report() {
    const CameraError r = track_cycle();
    guide_server_guide_step();
    return r;
}

} // namespace

int start_program_run() { return start_run(); }

const FocusGuiding PROGRAM_FOCUS_GUIDING = {
    .start_run = start_run,
    .cycle = cycle_and_report,
    .begin_autotrack = begin_autotrack,
    .run_scanning = scan_track_run,
    .frame_done = guide_server_frame_done,
    .restore_view = track_restore_view,
};

void begin_autotrack() {
    app.app_state = AutoTrack;
    track_screen_begin();
    open_track_log();
    show_track_log_problem();
}

void autotrack_view_pass() {
    if (track_poll_key() == 1) {
        leave_graphics();
        track_restore_view();
        close_track_log();
        return;
    }
    if (app.status_line_dirty != 0) {
        draw_status_line();
        app.status_line_dirty = 0;
    }
    if (focus_step() != 0) {
        // A camera error (shown, graphics left), or Esc during a correction pulse, whose key
        // is still waiting: the next pass ends the run through the key.
        track_restore_view();
        post_status_message("Tracking aborted.");
        close_track_log();
        return;
    }
    wait_for_focus_cycle(AutoTrack);
}
