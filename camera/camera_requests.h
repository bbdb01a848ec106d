// What a caller asks of the camera and what comes back: the request records that the camera
// operations take, the sink that downloaded lines go to, and the records of their answers.
// The camera code reads nothing else of its caller: whatever an operation depends on is in
// its request, whatever it found is in its result or went to the sink.
#pragma once

#include "camera/camera_error.h"
#include "core/camera_options.h"

#include <cstdint>

// An exposure and the camera-side steps after it. The control word of the exposure and of
// the steps says the frame's height, whether it is a dark frame and the anti-blooming option.
struct ExposureRequest {
    uint16_t hundredths = 100;
    CameraOptions options = {};  // anti-blooming, dark subtraction after it, the A/D window
    bool dark_frame = false;     // the camera keeps the exposure as its dark frame
    bool half_frame = false;     // a frame of half height (focus mode's Half)
    bool low_resolution = false; // the low-resolution step after it (focus mode's 1 of 4)
    // The status lines and, from COUNTDOWN_MIN_HUNDREDTHS, a countdown box (the program's
    // menu shows them; a view or a driver does not).
    bool show_progress = false;
    // Called with its context as soon as the camera has acknowledged the start of the
    // exposure (a caller that stamps the exposure's start takes the time here); may be null.
    void (*started)(void* context) = nullptr;
    void* started_context = nullptr;
};

// A window of the sensor: its first line and pixel, and its size.
struct ReadoutWindow {
    int16_t first_line = 0;
    int16_t first_pixel = 0;
    int16_t line_count = 165;
    int16_t width = 192;
};

// The frame being fetched: the window read out and the camera status read at the start.
struct LineDownload {
    ReadoutWindow window = {};
    uint8_t status = 0;
};

// Where downloaded lines go, in the order they are read: the caller's functions and their
// context. Either function may be null.
struct LineSink {
    void* context = nullptr;
    // The readout window is set: the lines follow.
    void (*begin)(void* context, const LineDownload& frame) = nullptr;
    // Line n of the window (0 the first read), count decoded pixels from its first pixel.
    void (*line)(void* context, int n, const uint8_t* pixels, int count) = nullptr;
};

// A download: a window of the sensor, or the frame the camera holds (every pixel of 165
// lines, or of half_frame_lines when the camera's status shows a half-height frame).
struct DownloadRequest {
    bool whole_frame = true;
    int16_t half_frame_lines = 165;
    ReadoutWindow window = {}; // when not the whole frame
    // The lines left in a progress box (the program's menu shows it).
    bool show_progress = false;
    LineSink sink = {};
};

struct DownloadResult {
    CameraError error = CAMERA_NO_ERROR;
    LineDownload frame = {}; // as read out, when the start succeeded
    int16_t lines = 0;       // lines that went to the sink
};

// What the image record takes from outside the camera: the status the download began with,
// the exposure asked for (the record's time when the camera does not say it), the response
// factor and the telescope.
struct ImageRecordRequest {
    uint8_t status = 0;
    uint16_t asked_hundredths = 0;
    float cal_factor = 0.0f;
    float focal_length = 0.0f; // inches
    float area = 0.0f;         // square inches of aperture
};

// The brightest pixel the camera's search found: its value, 0-based pixel and line.
struct CameraPeak {
    uint8_t value = 0;
    uint8_t x = 0;
    uint8_t line = 0;
};

struct PeakResult {
    CameraError error = CAMERA_NO_ERROR;
    CameraPeak peak = {}; // when found
};

// A closure of relay 0-3 (X+, X-, Y+, Y-) for the time in hundredths; the relay register
// carries the anti-blooming option too.
struct RelayClosure {
    int relay = 0;
    int hundredths = 0;
    bool antiblooming = false;
};

// A register read: the answer's error and the byte it gave.
struct RegisterRead {
    CameraError error = CAMERA_NO_ERROR;
    uint8_t value = 0;
};
