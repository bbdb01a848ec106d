// The main loop's image display and focus views (their passes are declared in
// app/features.h), and the graphics screen's top line.
#pragma once

#include "app/features.h"

// The image display's keys: one per call. 1 when the user leaves the view (Esc), else 0.
int poll_display_key();
// Redraws the one-line text at the top of the graphics screen: the focus message while
// focus mode runs, else the picture stamp, or that no image is loaded.
void draw_status_line();
// Sleeps while the focus cycle has nothing to do, as long as the view is still the current
// state: until a key while paused or locating, until the exposure time has run (or a key)
// while exposing. The Focus and AutoTrack views both run the cycle.
void wait_for_focus_cycle(int16_t view);
