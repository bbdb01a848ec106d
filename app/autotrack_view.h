// A graphics guiding run in the Fixed mode, as the main loop runs it: what autoguiding adds
// to focus mode (the start of the run, its cycle, its end) and the AutoTrack view's pass.
#pragma once

#include "focus/focus_guiding.h"

// Focus mode's guiding entries, filled with the guiding code's operations.
extern const FocusGuiding PROGRAM_FOCUS_GUIDING;

// Focus mode ended with the guide box placed in the Fixed mode: the AutoTrack state, its
// screen and the tracking log with its header line.
void begin_autotrack();

// Focus mode's start of a run on the box at the settings' track origin (the Fixed start in
// the Fixed mode): 0 when the box holds no star.
int start_program_run();
