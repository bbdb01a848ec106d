// The Move Telescope command: one relay closed for a time, a number of times over.
#pragma once

#include <cstdint>

// The number of moves last entered; starts at 1 and is not saved.
extern int32_t move_cycles;

// The form, then the moves with an info box; the result goes to the status messages, or
// a camera error to an alert.
void move_telescope_dialog();
