// The camera's serial port: COM1 or COM2 at the link's current rate, with the receive ring
// and the line errors of the serial driver, and paced sending.
#pragma once

#include "platform/serial.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Rate codes (the link's rate; the rate asked for also has 0, automatic).
inline constexpr int16_t RATE_AUTOMATIC = 0;
inline constexpr int16_t RATE_57600 = 1;
inline constexpr int16_t RATE_19200 = 2;
inline constexpr int16_t RATE_9600 = 3;
inline constexpr int16_t RATE_1200 = 4;

// The camera link, the context every camera operation runs in: the port, the rate asked for
// and the rate the line is at. The caller sets the port and the rate asked for (the program
// from its settings) before it opens the port; the camera code keeps the rate the line is at
// as the link changes it (the search for a camera that stopped answering, a rate switch),
// where the caller reads it back. In automatic mode (RATE_AUTOMATIC) a camera that stops
// answering is looked for at every rate.
struct CameraLink {
    int16_t com_port = 0; // 0 COM1, any other COM2
    int16_t desired_rate = RATE_AUTOMATIC;
    int16_t actual_rate = RATE_9600;
};
inline constexpr CameraLink CAMERA_LINK_DEFAULTS = {};

extern CameraLink camera_link;

// The line rate of a code. Codes outside 1-4 (0 or more than 4, only from a hand-edited
// configuration file) open the port at 9600.
int32_t baud_for_rate_code(int16_t code);

// The device path of the link's port (0 COM1, else COM2): ASTRIVEL_COM1 or ASTRIVEL_COM2, by
// default /dev/ttyS0 and /dev/ttyS1.
const char* camera_port_path();
// A device path that stands for the configured port's from now on (the INDI driver's port
// setting), and the name of that setting for the texts of a port that does not open; an
// empty path gives the configured port back.
void set_camera_port_device(const char* path, const char* setting);

// (Re)opens the link's port at its current rate, closing it first when open. A device
// that cannot be opened leaves the port closed: nothing is sent, and every exchange with
// the camera then ends in a time-out. The failure is reported once (on standard error and
// in the status list) until the port opens again or fails for another reason.
//
// An opened port is kept open: when it could not be opened, or its line was lost (the
// adapter unplugged), the next exchange opens it again, so that a camera plugged back in
// answers again at the same rate.
void open_camera_port();
// Closes the port; exchanges then send nothing until it is opened again.
void close_camera_port();
bool camera_port_open();
// The system's error number of the port's last failed opening (each is reported only
// once); 0 once it has opened.
int camera_port_error();
// While the port the program wants cannot be opened, why: the note of the failure (below);
// else empty. Errors of the camera that follow from it carry it, so that they say more
// than "TIME OUT".
std::string camera_port_failure();
// The text, and after it on a line of its own camera_port_failure() when there is one.
std::string with_camera_port_failure(const std::string& text);

// What the user is told when the port cannot be opened: a full line for standard error,
// a line for the status list that the list shows whole (at most PORT_FAILURE_STATUS_CHARS
// characters, the list's width), and the same as a note for later errors that one line of
// a message box shows whole (at most PORT_FAILURE_NOTE_CHARS). All name the port and its
// device (the short lines leave a long device path to the report), give the system's text
// of the error and, for the common causes, the fix. A port given by its device
// (set_camera_port_device) is named "Port", and its setting is what the fix says to check.
inline constexpr size_t PORT_FAILURE_STATUS_CHARS = 77;
inline constexpr size_t PORT_FAILURE_NOTE_CHARS = 65;
struct PortFailureTexts {
    std::string report;
    std::string status;
    std::string note;
};
PortFailureTexts port_failure_texts(int16_t com_port, const char* path, int error);

int rx_available();
uint8_t rx_read();
void rx_clear();
uint8_t take_line_flags();
// The error code of the collected line errors, which it clears: ring overflow -8 before
// framing -3 before parity -2; 0 for none (an overrun alone gives no code).
int16_t line_error_code();

// Returns when count bytes (or the frame) are waiting or after about timeout_us (sleeping
// meanwhile): count is how much of a reply the reader needs next, and it is woken once that
// is there (see serial_wait_rx).
void rx_wait(uint64_t timeout_us, size_t count = 1, const SerialFrame* frame = nullptr);

void tx_byte(uint8_t b);
// Sends the bytes; when paced is non-zero, first waits until 2 ticks have passed since the
// last transmission began.
void send_bytes(const uint8_t* bytes, size_t count, int paced);
