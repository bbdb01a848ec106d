#include "tracking/track_view.h"

#include "core/app.h"
#include "core/settings.h"
#include "core/track_box.h"
#include "focus/focus_cycle.h"

void track_save_view() {
    SavedFocusView& v = track_state.saved_view;
    const Settings& s = settings;
    v.taken = 1;
    v.record = focus;
    v.focus_active = app.focus_active;
    v.status_line_dirty = app.status_line_dirty;
    v.Focus_frame_mode = s.Focus_frame_mode;
    v.Focus_contrast = s.Focus_contrast;
    v.Focus_delay = s.Focus_delay;
    v.Focus_zoom = s.Focus_zoom;
    v.Focus_line_start = s.Focus_line_start;
    v.Focus_pixel_start = s.Focus_pixel_start;
    v.Track_line_start = s.Track_line_start;
    v.Track_pixel_start = s.Track_pixel_start;
    v.Contrast_background = s.Contrast_background;
    v.Contrast_range = s.Contrast_range;
}

void track_restore_view() {
    SavedFocusView& v = track_state.saved_view;
    if (v.taken == 0) {
        return; // no run, or given back already
    }
    v.taken = 0;
    Settings& s = settings;
    focus = v.record;
    app.focus_active = v.focus_active;
    app.status_line_dirty = v.status_line_dirty;
    s.Focus_frame_mode = v.Focus_frame_mode;
    s.Focus_contrast = v.Focus_contrast;
    s.Focus_delay = v.Focus_delay;
    s.Focus_line_start = v.Focus_line_start;
    s.Focus_pixel_start = v.Focus_pixel_start;
    s.Contrast_background = v.Contrast_background;
    s.Contrast_range = v.Contrast_range;
    // The box origin and the zoom stay as the run left them.
}

void tracking_go() {
    track_save_view();
    settings.Focus_frame_mode = FRAME_AUTOTRACK;
    settings.Focus_contrast = 1;
    focus.focus_state = FocusAwaitingFrame;
    if (focus_begin() == 0) {
        track_restore_view();
    }
}
