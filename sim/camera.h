// The camera: its registers, the exposure and processing timers, the frame it holds, the
// relays and the alarm output. Requests are handled at a time the caller gives (microseconds
// since the simulator started); the timers run when the caller advances the time, so the model
// never reads a clock and a test can drive it step by step.
#pragma once

#include "sim/mount.h"
#include "sim/packets.h"
#include "sim/random.h"
#include "sim/sky.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kv9sim {

// Registers (command bytes).
constexpr uint8_t REG_CONTROL_STATUS = 0x2E; // write: control word (2 bytes); read: status
constexpr uint8_t REG_RELAY = 0x2F;
constexpr uint8_t REG_EXPOSURE_TIME = 0x30; // hundredths of a second, low byte first
constexpr uint8_t REG_WINDOW_FIRST = 0x32;  // first pixel of each line sent
constexpr uint8_t REG_WINDOW_WIDTH = 0x33;  // pixels of each line sent
constexpr uint8_t REG_ADC_WINDOW = 0x35;    // top, bottom
constexpr uint8_t REG_PING = 0x37;
constexpr uint8_t REG_RATE = 0x38;
constexpr uint8_t REG_PEAK_CONTROL = 0x3A;
constexpr uint8_t REG_PEAK_RESULT = 0x49; // value, x, line

// Control word, low byte.
constexpr uint8_t CONTROL_FULL_FRAME = 0x80;
constexpr uint8_t CONTROL_LIGHT_FRAME = 0x40; // clear: take the dark frame
constexpr uint8_t CONTROL_START_EXPOSURE = 0x20;
constexpr uint8_t CONTROL_LOW_RES_STEP = 0x08;
constexpr uint8_t CONTROL_DARK_SUBTRACT_STEP = 0x04;
// Control word, high byte.
constexpr uint8_t CONTROL_ANTIBLOOMING = 0x40;

// Status byte.
constexpr uint8_t STATUS_FULL_FRAME = 0x80;
constexpr uint8_t STATUS_INTEGRATING = 0x20;
constexpr uint8_t STATUS_READING_OUT = 0x10;
constexpr uint8_t STATUS_LOW_RES = 0x08;
constexpr uint8_t STATUS_DARK_SUBTRACT = 0x04;

// Relay register: bit 2 closes the relay selected by bits 0-1 for the exposure time; it reads
// back with bit 2 set while the relay is closed.
constexpr uint8_t RELAY_CLOSE = 0x04;
constexpr uint8_t RELAY_SELECT = 0x03;

// Peak register: written 1 starts the peak search, 5 sounds the lost-star alarm for the
// exposure time, 6 cancels a relay pulse or the alarm; it reads non-zero while one runs.
constexpr uint8_t PEAK_START_SEARCH = 1;
constexpr uint8_t PEAK_LOST_STAR_SIGNAL = 5;
constexpr uint8_t PEAK_CANCEL = 6;

constexpr uint8_t CAMERA_ID = 0x4B; // what the ping register reads
constexpr int LOW_RES_PIXELS = 96;
constexpr int LOW_RES_LINES = 83;

struct CameraTimings {
    int64_t readout_full_us = 150000;
    int64_t readout_half_us = 80000;
    int64_t dark_subtract_us = 120000;
    int64_t low_res_us = 100000;
    int64_t peak_search_us = 40000;
};

// What happened, for the logs.
struct RelayClosure {
    int relay = 0; // RELAY_X_PLUS .. RELAY_Y_MINUS, or LOST_STAR_SIGNAL
    int64_t start_us = 0;
    int64_t length_us = 0;
};

struct PointingRecord {
    int64_t t_us = 0;
    Pointing pointing;
    std::string event;
};

struct CameraEvents {
    std::vector<RelayClosure> closures;
    std::vector<PointingRecord> pointing;
    // Each frame as the camera delivers it (165 lines of 192 bytes), when its first line is
    // requested.
    std::vector<std::vector<uint8_t>> delivered_frames;
    std::vector<std::string> trace;
};

struct Reply {
    std::vector<uint8_t> bytes;
    int switch_to_baud = 0; // non-zero: the line rate changes once these bytes are sent
};

struct Camera {
    Sky sky;
    Mount mount;
    CameraTimings timing;
    uint64_t seed = 1;
    uint32_t exposure_count = 0;
    bool trace = false; // describe every request and reply in CameraEvents::trace

    // Registers.
    uint8_t control_low = CONTROL_FULL_FRAME | CONTROL_LIGHT_FRAME | 0x02;
    uint8_t control_high = 0x20;
    uint16_t exposure_hundredths = 100;
    uint8_t window_first = 0;
    uint8_t window_width = SENSOR_PIXELS;
    uint8_t adc_top = 255;
    uint8_t adc_bottom = 0;
    uint8_t rate_value = 0xFA;
    uint8_t relay_value = 0;
    std::array<std::vector<uint8_t>, 256> other_registers;

    // Exposure in progress.
    bool exposing = false;
    bool exposure_light = true;
    bool exposure_full = true;
    int64_t exposure_start_us = 0;
    int64_t integration_end_us = 0;
    int64_t readout_end_us = 0;
    bool exposure_rendered = false;
    std::vector<uint8_t> exposure_frame;

    // Processing steps still to run (bits), the one running and when it ends.
    uint8_t steps_queued = 0;
    uint8_t step_running = 0;
    int64_t step_end_us = 0;

    bool peak_running = false;
    int64_t peak_end_us = 0;
    uint8_t peak_value = 0, peak_x = 0, peak_line = 0;

    int relay_closed = -1; // RELAY_X_PLUS .. RELAY_Y_MINUS, or -1
    int64_t relay_start_us = 0;
    int64_t relay_end_us = 0;
    bool signal_on = false;
    int64_t signal_start_us = 0;
    int64_t signal_end_us = 0;

    // The frame held in the camera and its dark frame, 192 x 165 each.
    std::vector<uint8_t> frame = std::vector<uint8_t>(FRAME_BYTES, 0);
    std::vector<uint8_t> dark = std::vector<uint8_t>(FRAME_BYTES, 0);
    bool frame_full = true;
    uint32_t frame_version = 1;
    uint32_t delivered_version = 0;
};

Camera make_camera(const SkyOptions& sky, const MountOptions& mount, uint64_t seed,
                   int power_on_baud);

// Runs the timers up to now.
void camera_advance(Camera& cam, int64_t now_us, CameraEvents& events);
// The next time at which a timer runs out (INT64_MAX when none is running).
int64_t camera_next_event_us(const Camera& cam);
// Handles one request received at now (the timers are advanced first).
Reply camera_handle(Camera& cam, const Request& request, int64_t now_us, CameraEvents& events);

uint8_t camera_status(const Camera& cam);
// The pixels the camera sends for sensor line n with the current readout window.
std::vector<uint8_t> camera_line_pixels(const Camera& cam, int line);

} // namespace kv9sim
