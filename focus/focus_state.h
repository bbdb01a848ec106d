// The focus-mode state that the display code reads: the focus state, the camera window
// and the frame modes.
#pragma once

#include <cstdint>

// Settings.Focus_frame_mode values.
enum FrameMode : int16_t {
    FrameFull = 0,
    FrameHalf = 1,
    FrameQuarter = 2,
    FrameLowRes = 3,
    FrameSpot = 4,
    FrameTrack = 5,
    FrameAutoTrack = 6,
};

// focus_state values.
enum FocusStateValue : int16_t {
    FocusRunning = 0,
    FocusWaitingForFrame = 1,
    FocusLocating = 2,
    FocusQuarterLocated = 3,
    FocusTrackLocated = 4,
    FocusAutoguiding = 5,
};

struct FocusGlobals {
    int16_t focus_state = FocusRunning;
    // The camera window read out: first line and pixel, and its size.
    int16_t window_line = 0;
    int16_t window_lines = 165;
    int16_t window_pixel = 0;
    int16_t window_pixels = 192;
};

extern FocusGlobals focus;
