// The Tracking menu's Calibrate: the calibration of the guide relays on the guide star, its
// progress in a window, what it measured, and the question before the speeds and polarities
// are stored.
#pragma once

void calibrate_command();
