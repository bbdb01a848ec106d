// The focus mode's run state: where the exposure/download/display cycle stands, the camera
// window it reads out, the locate box, and what the top message line says.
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

// Settings.Focus_delay values (the update mode).
inline constexpr int16_t UPDATE_MANUAL = 0;
inline constexpr int16_t UPDATE_AUTOMATIC = 1;

// The steps of the cycle (focus_cycle_step).
enum FocusCycleStep : int16_t {
    CycleDrawScreen = 0,    // first pass: the status blocks
    CycleAnnounce = 1,      // the message for a new exposure
    CycleStartExposure = 2, // 0, 1 and 2 run in one call
    CycleAwaitExposure = 3, // the exposure time, then the camera's ready status
    CycleProcess = 4,       // camera-side steps and the peak search
    CycleBeginDownload = 5, // the readout window
    CycleDownloadLine = 6,  // one line per call, drawn as it comes
    CycleFinish = 7,        // the frame record, display, peak readout
    CycleFrameDone = 8,     // a frame is on the screen (guiding runs its cycle here)
};

// The top line's texts.
inline constexpr const char* FOCUS_TAKING_EXPOSURE = "Focus:Taking Exposure";
inline constexpr const char* FOCUS_DOWNLOADING = "Focus:Downloading Image";
inline constexpr const char* FOCUS_DISPLAYING = "Focus:Displaying Image";
inline constexpr const char* FOCUS_LOCATE = "Focus:Locate desired portion of image.";
inline constexpr const char* FOCUS_PAUSED = "Focus:Paused (Hit <Space> to Continue)";
inline constexpr const char* FOCUS_CORRECTING = "Focus:Correcting";
// Enter on an AutoTrack box without a star in it.
inline constexpr const char* FOCUS_NO_STAR = "Focus:No star found in the box.";

struct FocusRecord {
    int16_t focus_state = FocusRunning;
    int16_t focus_cycle_step = CycleDrawScreen;
    int16_t focus_paused = 0;
    // The text of the graphics screen's top line while focus mode runs, and the one a
    // pause replaced.
    const char* focus_message = "";
    const char* saved_focus_message = "";
    // The camera window: first sensor line and pixel, and its size.
    int16_t window_line = 0;
    int16_t window_lines = 165;
    int16_t window_pixel = 0;
    int16_t window_pixels = 192;
    // The locate box: its origin, and 1 for the quarter box, 0 for the track box.
    int16_t locate_line = 0;
    int16_t locate_pixel = 0;
    int16_t locate_big = 0;
    // The exposure: waiting out its time (1) or asking the camera (0), since when, its
    // wait counted at 19 ticks a second (its time-out is counted from that), and the host
    // time at which the camera's exposure time is over (the first look at the camera).
    int16_t exposure_waiting = 0;
    uint32_t exposure_started = 0;
    uint32_t exposure_wait_ticks = 0;
    uint64_t exposure_over_us = 0;
    // The Spot window's origin before it moved to the new peak.
    int16_t prev_spot_line = 1;
    int16_t prev_spot_pixel = 1;
    // A telescope nudge asked for while the camera was exposing.
    int16_t pending_move = 0;
    int pending_move_key = 0;
    // Text x of the peak values.
    int16_t peak_value_x = 0;
    // Lines of the frame downloaded so far.
    int16_t lines_done = 0;
};

extern FocusRecord focus;

// Keys as focus mode reads them: an ordinary key is its character (letters lower case), an
// extended key FOCUS_EXTENDED_KEY plus its scan code.
inline constexpr int FOCUS_EXTENDED_KEY = 0x100;
