// Focus mode's cycle: expose, let the camera process and find the brightest pixel, download
// the frame line by line drawing each line as it comes, show the frame and its peak, then
// pause or go round again. One step per call, so that the main loop keeps turning.
#pragma once

#include "camera/camera_error.h"
#include "camera/camera_requests.h"

#include <cstdint>

// The brightest pixel of the last frame, as the focus screen shows it: the camera's search,
// or while autoguiding the guide box's own.
extern CameraPeak focus_peak;
// The frame being downloaded.
extern LineDownload focus_download;

// Completes the record of a frame downloaded into the image in memory, from the program's
// settings (the exposure time asked for, the response factor, the telescope); a half-height
// frame leaves the image's lower lines cleared.
void finish_program_image(uint8_t status);

// The exposure focus mode takes now: the exposure time and the camera options of the
// program, in the frame mode's height, with the low-resolution step for its 1 of 4 frame.
ExposureRequest focus_exposure_request();

// Starts focus mode in the frame mode and state already set: the camera window, the focus
// display options, graphics, the Focus state and its legend, the cycle from its first step.
// 0 when graphics could not be entered (the error has been reported), else 1.
int focus_begin();

// Advances the cycle by one step (the first three steps run together). 0, or a camera
// error that has been reported (focus mode has ended and graphics are left), or -1 (user
// abort) unreported. Exposure and command time-outs start a new exposure silently.
CameraError focus_step();

// What the cycle waits for between calls, so that the main loop can sleep meanwhile.
enum class FocusWait : uint8_t {
    none,  // the next step has work to do now
    key,   // paused or locating: only a key moves it on
    clock, // the exposure time is running: nothing to do before wake_us
};
struct FocusIdle {
    FocusWait wait = FocusWait::none;
    uint64_t wake_us = 0; // host microseconds (FocusWait::clock)
};
FocusIdle focus_idle();
