// What autoguiding adds to focus mode. The AutoTrack frame's locating phase runs here; once
// the guide box is placed, the guiding code takes over through these entry points, which
// it fills in. An empty entry does nothing (and a cycle without one succeeds).
#pragma once

#include "camera/camera_error.h"

struct FocusGuiding {
    // Enter is placing the AutoTrack box (its origin is in Settings.Track_line_start and
    // Track_pixel_start): measure the box and, in the Fixed mode (Settings.Mode not 1),
    // start the run (its guide position and the display range of the live box). 0 when the
    // box holds no star to guide on: then no run starts. An empty entry starts every run.
    int (*start_run)() = nullptr;
    // A guide box has been downloaded into the guiding box (focus state 5): one guiding
    // cycle. Its result ends the run when not 0 (-1 after an Esc during a correction).
    CameraError (*cycle)() = nullptr;
    // Focus mode ended with the box placed, Fixed mode: the AutoTrack screen and its log.
    void (*begin_autotrack)() = nullptr;
    // Focus mode ended with the box placed, Scanning mode: the text-mode guiding loop,
    // returning when guiding ends.
    void (*run_scanning)() = nullptr;
    // Focus mode has taken a frame, whatever its kind (after the guiding cycle of a guide box).
    void (*frame_done)() = nullptr;
    // A run (or the choice of its star) ended: the focus settings it changed given back.
    void (*restore_view)() = nullptr;
};

extern FocusGuiding focus_guiding;
