// The guiding server inside the program: what its clients make the program do (looping on
// the focus screen, a Fixed run on the AutoTrack screen, pauses, relay pulses, the end), the
// calibration a client's guide runs first, and the server's start with the program.
#pragma once

#include "guideserver/guide_server.h"

// The actions of the program, as the server calls them.
extern const GuideServerProgram PROGRAM_GUIDE_SERVER;

// Starts the server when the command line asked for it, saying so on the status panel (or
// in an alert, why it could not listen).
void start_program_guide_server();

// The calibration a client's guide runs when the server counts none (or the client asks to
// recalibrate): the Tracking menu's Calibrate, one step a call, its steps on the status
// panel; a Complete result is stored in the settings' speeds and polarities.
CalibrationProgress guide_server_calibration_step(const CalibrationAsk& ask);
// The menu's pass while that calibration runs: Esc ends it, other keys are dropped (no
// command may take the camera). False when none runs.
bool guide_server_calibration_pass();
