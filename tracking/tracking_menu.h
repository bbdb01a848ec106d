// The Tracking pull-down of the menu bar: Go, the five set-up forms of guiding, the
// telescope move and the calibration of the guide relays. Each form shows its settings in
// user units and stores them, on Enter only, in the units the guiding engine uses.
#pragma once

#include <cstdint>

// The menu bar's Tracking command: the pull-down, then the chosen item's command.
void tracking_menu();

void exposure_setup_dialog();
void relay_setup_dialog();
void pixel_setup_dialog();
void correction_speeds_dialog();
void tracking_control_dialog();

// A form value in hundredths: to the nearest hundredth, or truncated (the form's 32-bit float
// holds 0.7 a hair below it, so 0.7 truncates to 69).
int32_t nearest_hundredths(float value);
int32_t truncated_hundredths(float value);
