// The focus mode's run state as far as the camera download needs it: which box has been
// located, and the part of the sensor that is read out while focus mode is active.
#pragma once

#include <cstdint>

// What focus mode is doing (focus_state).
enum FocusState : int16_t {
    FocusRunning = 0,          // running the selected frame mode
    FocusAwaitingFrame = 1,    // waiting for a full frame to locate a window or box on
    FocusLocating = 2,         // the user moves the locate box
    FocusQuarterLocated = 3,   // the quarter window is placed and running
    FocusTrackLocated = 4,     // the track box is placed and running
    FocusAutoTrackLocated = 5, // the guide box is placed: autoguiding
};

// Settings.Focus_frame_mode values.
inline constexpr int16_t FRAME_FULL = 0;
inline constexpr int16_t FRAME_HALF = 1;
inline constexpr int16_t FRAME_QUARTER = 2;
inline constexpr int16_t FRAME_LOW_RES = 3;
inline constexpr int16_t FRAME_SPOT = 4;
inline constexpr int16_t FRAME_TRACK = 5;
inline constexpr int16_t FRAME_AUTOTRACK = 6;

struct FocusRecord {
    int16_t focus_state = FocusRunning;
    // The camera window: first sensor line and pixel, and its size.
    int16_t window_line = 0;
    int16_t window_lines = 165;
    int16_t window_pixel = 0;
    int16_t window_pixels = 192;
};

extern FocusRecord focus;
