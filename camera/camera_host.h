// What the camera code needs from the program around it: where its progress and its errors
// are shown. The program fills camera_host at start-up with its message boxes and status
// list; a program without a screen (a driver) leaves entries null, and then nothing is shown
// and nothing waits. No camera path waits for a key except through alert and error.
#pragma once

struct CameraHost {
    // A message the user acknowledges (the program: an Alert box that waits for a key).
    void (*alert)(const char* text) = nullptr;
    // A failed camera operation's message (the program: back to the menu, then an Alert).
    void (*error)(const char* text) = nullptr;
    // A box that shows progress while the camera works (the program: "For Your Info").
    void (*progress_open)(const char* text) = nullptr;
    // Text at (x, y) from the progress box's top left corner: a countdown, the lines left.
    void (*progress_print)(const char* text, int x, int y) = nullptr;
    // Takes the progress box down; no_wait 0 first waits out the box's minimum time.
    void (*progress_close)(int no_wait) = nullptr;
    // One line of the status list.
    void (*status)(const char* text) = nullptr;
};

extern CameraHost camera_host;

// Each calls its entry of camera_host when it is set, and does nothing when not.
void camera_alert(const char* text);
void camera_error_message(const char* text);
void camera_progress_open(const char* text);
void camera_progress_print(const char* text, int x, int y);
void camera_progress_close(int no_wait);
void camera_status(const char* text);
