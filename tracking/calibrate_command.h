// The Tracking menu's Calibrate: the calibration of the guide relays on the guide star, its
// progress in a window, what it measured, and the question before the speeds and polarities
// are stored.
#pragma once

#include "tracking/calibrate.h"

void calibrate_command();

inline constexpr int CALIBRATION_NOTICE_CHARS = 80;
// A notice of progress as the window shows it: its text, and its row in the window (the
// start, then one row a relay); -1, with no text, for a notice the window does not show.
int calibration_notice_text(const CalibrationNotice& n, char (&text)[CALIBRATION_NOTICE_CHARS]);
