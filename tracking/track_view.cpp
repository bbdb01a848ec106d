#include "tracking/track_view.h"

#include "core/app.h"
#include "core/settings.h"
#include "tracking/track_box.h"

void track_save_view() {
    SavedFocusView& v = track_state.saved_view;
    const Settings& s = settings;
    v.record = focus;
    v.focus_active = app.focus_active;
    v.Focus_frame_mode = s.Focus_frame_mode;
    v.Focus_contrast = s.Focus_contrast;
    v.Focus_delay = s.Focus_delay;
    v.Focus_zoom = s.Focus_zoom;
    v.Focus_line_start = s.Focus_line_start;
    v.Focus_pixel_start = s.Focus_pixel_start;
    v.Track_line_start = s.Track_line_start;
    v.Track_pixel_start = s.Track_pixel_start;
}

void track_restore_view() {
    const SavedFocusView& v = track_state.saved_view;
    Settings& s = settings;
    focus = v.record;
    app.focus_active = v.focus_active;
    s.Focus_frame_mode = v.Focus_frame_mode;
    s.Focus_contrast = v.Focus_contrast;
    s.Focus_delay = v.Focus_delay;
    s.Focus_line_start = v.Focus_line_start;
    s.Focus_pixel_start = v.Focus_pixel_start;
    // The box origin and the zoom stay as the run left them.
}
