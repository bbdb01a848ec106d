// Guiding in the Scanning mode: a text-mode loop of its own that exposes, optionally
// subtracts the camera's dark frame, moves the box onto the star, downloads the box,
// measures, shows the numbers in a "For Your Info" box and corrects, while the desired x
// sweeps between Settings.X_Min and Settings.X_Max. It runs until Esc or a camera error.
#pragma once

#include "camera/camera_error.h"

#include <cstdint>

// The whole run; returns when guiding ends (called by the main loop in text mode).
void scan_track_run();

// The steps of a cycle.
CameraError scan_expose();
CameraError scan_dark();
void scan_place_box();
CameraError scan_download_box();
CameraError read_box_line(int i);
void scan_display_begin();
void scan_display_values();
// Closes the info box; a run ended by Esc (result -1) says "Tracking complete.", one that
// an error ended leaves its word to the caller, after the error's box.
void scan_display_end(CameraError result);

// The box origin that centres the box on a star position, kept inside the image.
struct ScanBoxOrigin {
    int16_t pixel;
    int16_t line;
};
ScanBoxOrigin scan_box_origin(double star_x, double star_y);

// Ticks to wait before asking the camera whether the exposure is done.
uint32_t scan_exposure_wait_ticks(int32_t imaging_hundredths);
