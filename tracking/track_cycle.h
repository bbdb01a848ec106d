// One AutoTrack guide cycle, run by the focus cycle after each box it has downloaded, and
// the display range of the live box.
#pragma once

#include "camera/camera_error.h"

#include <cstdint>

// Measure, correct the errors, accumulate, show, log, pulse the relays, set the live box's
// display range and restart a completed averaging window. Returns the pulse's result.
CameraError track_cycle();

// From the fourth cycle in a row without a star: the bell and the lost-star signal (whose
// result is ignored).
void signal_lost_star();

// The live box's display range at the start of a run: from the start box's smallest and
// largest pixel, with the focus display's automatic contrast off.
void track_box_display_range();

struct DisplayRange {
    int16_t background = 0;
    int16_t range = 0;
};
// The live box's display range during a run: from the box background and the frame's peak.
DisplayRange live_box_range(int16_t box_background, int peak);
