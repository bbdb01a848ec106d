// The program's camera requests: its settings and camera options as the camera code takes
// them, the image in memory as the sink of the Grab command's downloads, and the camera link
// set from the settings and read back into them.
#pragma once

#include "camera/camera_error.h"
#include "camera/camera_requests.h"

// The Grab command's exposure: the exposure time of the settings with the program's camera
// options, a full frame; the menu shows its progress.
ExposureRequest grab_exposure_request();
// Downloads the frame the camera holds into the image in memory and completes its record
// (the data-buffer line shows it when the menu is up). While the lines come in, the image
// counts as absent.
CameraError grab_image();
// Establish Com-Link: the link found again at the desired rate, with the program's options.
void establish_program_link();

// The link's port and rates from the settings (as they were read from the file).
void camera_link_from_settings();
// The rate the link is at, into the settings (before they are written).
void settings_from_camera_link();
