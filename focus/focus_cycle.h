// Focus mode's cycle: expose, let the camera process and find the brightest pixel, download
// the frame line by line drawing each line as it comes, show the frame and its peak, then
// pause or go round again. One step per call, so that the main loop keeps turning.
#pragma once

#include "camera/camera_error.h"

#include <cstdint>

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
