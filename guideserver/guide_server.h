// The guiding server: imaging programs drive the guider through it with the event-server
// protocol they already speak (newline-delimited JSON-RPC 2.0 over TCP, events pushed to every
// client). It is polled from the main loop and does nothing between polls; the program's
// screens show what the clients make it do, and the keyboard works as always.
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint16_t GUIDE_SERVER_DEFAULT_PORT = 4400;

struct GuideServerOptions {
    bool enabled = false;
    std::string address = "127.0.0.1";
    uint16_t port = GUIDE_SERVER_DEFAULT_PORT; // 0: one the system chooses
};

extern GuideServerOptions guide_server_options;

// A calibration the server runs before guiding, one step a poll.
enum class CalibrationState : uint8_t { running, complete, failed };
struct CalibrationProgress {
    CalibrationState state = CalibrationState::failed;
    // Why it failed, or what it found; while it runs, the step just measured ("" for none).
    std::string message;
    // Complete: where the star is now, back near its start but for the mount's drift.
    double star_x = -1.0;
    double star_y = -1.0;
};
// What the server asks of the calibration: to start on the star at (star_x, star_y) of the
// last frame (negative: the calibration's own choice), its next step, or its end at once.
enum class CalibrationCall : uint8_t { start, step, stop };
struct CalibrationAsk {
    CalibrationCall call = CalibrationCall::step;
    double star_x = -1.0;
    double star_y = -1.0;
};

// What the server has the program do; app/ fills it. An action that returns a string
// returns an empty one when done, else why not (the client's error message).
struct GuideServerProgram {
    // Full frames, one after another, on the focus screen.
    std::string (*start_looping)() = nullptr;
    // Ends looping or guiding as Esc does.
    void (*stop_capture)() = nullptr;
    // From looping: a Fixed run on the star at (x, y) of the last full frame, on the
    // AutoTrack screen.
    std::string (*start_guiding)(double x, double y) = nullptr;
    // Calibration, one step a call, with the camera to itself (the server has stopped
    // taking frames). Complete: the speeds and polarities are in the settings.
    CalibrationProgress (*calibrate)(const CalibrationAsk& ask) = nullptr;
    void (*set_paused)(bool paused) = nullptr;
    // Closes a relay (RelayIndex) for the time; blocks as Move Telescope does.
    std::string (*guide_pulse)(int relay, int milliseconds) = nullptr;
    // Opens the camera's port and brings up its link when they are not.
    std::string (*connect_camera)() = nullptr;
    // Ends the program as Quit does.
    void (*shutdown)() = nullptr;
    // A line for the person at the program: what a client made it do.
    void (*show)(const char* text) = nullptr;
};

extern GuideServerProgram guide_server_program;

// Opens the listener of guide_server_options. False with why in error.
bool guide_server_start(std::string& error);
// Closes every connection and the listener.
void guide_server_stop();
bool guide_server_running();
// The port the server listens on (the system's choice when 0 was asked for).
uint16_t guide_server_port();

// One look at the network and the program: connections, requests, the events of what
// changed since the last look. Never waits.
void guide_server_poll();
// Focus mode has taken a frame (looping, or guiding's box).
void guide_server_frame_done();
// A guide cycle has run: its step, and the settling it ends.
void guide_server_guide_step();

// Whether the server counts a calibration as present: correction speeds in the settings,
// unless a client cleared it.
bool guide_server_calibrated();
