// Finding the camera and setting up the link: switching the camera's rate, choosing the
// fastest rate that works, and telling the user the result.
#pragma once

#include "camera/camera_error.h"
#include "core/camera_options.h"

#include <cstdint>

// The byte written to the camera's rate register for a rate code 1-4.
uint8_t camera_rate_byte(int16_t code);

// Tells the camera to change to the rate code (1-4), then reopens the port at it and pings.
CameraError set_camera_rate(int16_t code);
// Adds "Communicating with camera at N baud." to the status messages.
void show_link_rate();
// Finds the camera, then switches it to the desired rate code, or with 0 to the fastest
// rate that works. Shows an Alert when it fails.
CameraError negotiate_link(int16_t desired);
// How much later than their wire time the camera's replies come back: the least excess of a
// few pings that each follow a reply at once, in microseconds; -1 when none was answered. A
// USB serial adapter that holds received bytes (a latency timer) shows here.
int64_t reply_delay_us();
// Measures the reply delay and, when it is much more than the line's own (a USB serial
// adapter's latency timer), says so in the status messages.
void report_reply_delay();
// At start-up and on request: negotiates the desired rate under an info box, reports the
// rate, sends the control word and reports a serial adapter that delays the replies.
void establish_link(const CameraOptions& options);
