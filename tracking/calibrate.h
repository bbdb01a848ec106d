// Calibration of the guide relays: on the guide star, each relay in turn (X+, X-, Y+, Y-) is
// closed for measured steps while the box follows the star, and from where the star went the
// four correction speeds and the two polarities are worked out, with the angle of each of
// the mount's axes to the camera's rows and columns. The star ends where it started.
//
// It runs as a polled job, so that a view or a server can drive it from the main loop:
// calibrate_start, then calibrate_poll until it returns false, then calibration_result. A
// poll does one step (it sleeps a tick while an exposure runs, and a relay pulse takes its
// time). Nothing is stored in the settings: calibrate_store does that with a result the
// caller accepts. Esc (left waiting for the caller to take), calibrate_abort, a lost star
// or a camera error end it with every relay open.
#pragma once

#include "camera/camera_error.h"

#include <cstdint>

enum CalibrationStatus : int16_t {
    CalibrationIdle = 0,
    CalibrationRunning = 1,
    CalibrationComplete = 2, // measured; the axes are aligned with the camera
    // Measured, but the camera is turned against the mount's axes by more than
    // CALIBRATION_TURNED_LIMIT_DEG: the correction law assumes aligned axes.
    CalibrationTurned = 3,
    CalibrationFailed = 4,  // a relay that did not move the star, no star, a lost star, ...
    CalibrationAborted = 5, // Esc or calibrate_abort
};

inline constexpr double CALIBRATION_TURNED_LIMIT_DEG = 15.0;

// Where to calibrate: a star position the caller chose (pixel, line), or none (negative):
// the star in the guide box where Go placed it (Settings.Track_pixel_start,
// Track_line_start), or else the brightest pixel of the frame. The exposure time in
// hundredths; 0 takes Settings.Imaging_time.
struct CalibrationRequest {
    double star_x = -1.0;
    double star_y = -1.0;
    int32_t exposure_hundredths = 0;
};

// What a calibration found. Speeds are by the correction law's entries (X+_Speed is the
// speed towards +x, whichever relay the polarity closes for it), in pixels (X) or lines (Y)
// per second, and as the settings store them (x 100).
struct CalibrationResult {
    CalibrationStatus status = CalibrationIdle;
    char message[320] = {};
    CameraError camera_error = CAMERA_NO_ERROR; // the error that ended it, if any
    double speed[4] = {};                       // X+, X-, Y+, Y-
    int16_t speed_hundredths[4] = {};           // the same, within the settings' range
    int16_t x_dir = 0;                          // POLARITY_FORWARD or POLARITY_REVERSE
    int16_t y_dir = 0;
    // The X axis' angle to the rows and the Y axis' angle to the columns, in degrees, each
    // turned from +x towards +y (as the image is shown: clockwise); the camera's turn is
    // their mean, and orthogonality how far the axes are from a right angle (y - x).
    double x_angle_deg = 0.0;
    double y_angle_deg = 0.0;
    double camera_angle_deg = 0.0;
    double orthogonality_deg = 0.0;
    // How far the star went from where it started: along the rows in pixels on the X moves,
    // along the columns in lines on the Y moves.
    double moved_x_pixels = 0.0;
    double moved_y_lines = 0.0;
    double start_x = 0.0; // where the star was at the start, and at the last measurement
    double start_y = 0.0;
    double end_x = 0.0;
    double end_y = 0.0;
    int16_t exposures = 0;
    int16_t pulses = 0;
    double seconds = 0.0; // from the start to the end
};

// A notice of progress, for a caller to show or forward.
enum CalibrationNoticeKind : int16_t {
    CalibrationStarted = 0,  // the star is found: star_x, star_y
    CalibrationStep = 1,     // a relay's step measured: relay, step, hundredths, star_x, star_y
    CalibrationFinished = 2, // complete (or turned): the result holds the figures
    CalibrationEnded = 3,    // failed or aborted: the result's message says why
};

struct CalibrationNotice {
    CalibrationNoticeKind kind = CalibrationStarted;
    int16_t relay = 0;      // RelayIndex of the step
    int16_t step = 0;       // 1 for a relay's first step
    int16_t hundredths = 0; // the step's closing time
    double star_x = 0.0;
    double star_y = 0.0;
    const CalibrationResult* result = nullptr;
};

struct CalibrationListener {
    void* context = nullptr;
    void (*notice)(void* context, const CalibrationNotice& notice) = nullptr;
};

// Starts a calibration (ending one that runs, with its relays open).
void calibrate_start(const CalibrationRequest& request, CalibrationListener listener = {});
// One step; true while the calibration goes on.
bool calibrate_poll();
// Ends a running calibration at once (status Aborted); no relay is left closed.
void calibrate_abort();
bool calibrate_running();
// The result: of the running calibration so far, or of the last one.
const CalibrationResult& calibration_result();
// Puts a measured result's speeds and polarities into the settings (nothing for a result
// that was not measured, Complete or Turned).
void calibrate_store(const CalibrationResult& result);
// The result as the lines a screen shows (up to 6, each under 70 characters): the speeds
// and polarities, the angles, how far the star moved and what it took.
int calibration_summary(const CalibrationResult& result, char lines[][72], int max_lines);
