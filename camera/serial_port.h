// The camera's serial port: COM1 or COM2 at the rate of Settings.Actual_baud_rate, with
// the receive ring and the line errors of the serial driver, and paced sending.
#pragma once

#include <cstddef>
#include <cstdint>

// Rate codes (Settings.Actual_baud_rate; Settings.Desired_baud_rate also has 0, automatic).
inline constexpr int16_t RATE_AUTOMATIC = 0;
inline constexpr int16_t RATE_57600 = 1;
inline constexpr int16_t RATE_19200 = 2;
inline constexpr int16_t RATE_9600 = 3;
inline constexpr int16_t RATE_1200 = 4;

// The line rate of a code. Codes outside 1-4 (0 or more than 4, only from a hand-edited
// configuration file) open the port at 9600.
int32_t baud_for_rate_code(int16_t code);

// The device path of Settings.Com_port (0 COM1, else COM2): ASTRIVEL_COM1 or ASTRIVEL_COM2, by
// default /dev/ttyS0 and /dev/ttyS1.
const char* camera_port_path();
// A device path that stands for the configured port's from now on (the INDI driver's port
// setting); empty gives the configured port back.
void set_camera_port_device(const char* path);

// (Re)opens the port at Settings.Actual_baud_rate, closing it first when open. A device
// that cannot be opened leaves the port closed: nothing is sent, and every exchange with
// the camera then ends in a time-out.
void open_camera_port();
void close_camera_port();
bool camera_port_open();

int rx_available();
uint8_t rx_read();
void rx_clear();
uint8_t take_line_flags();
// The error code of the collected line errors, which it clears: ring overflow -8 before
// framing -3 before parity -2; 0 for none (an overrun alone gives no code).
int16_t line_error_code();

// Returns when a byte is waiting or after about timeout_us (sleeping meanwhile).
void rx_wait(uint64_t timeout_us);

void tx_byte(uint8_t b);
// Sends the bytes; when paced is non-zero, first waits until 2 ticks have passed since the
// last transmission began.
void send_bytes(const uint8_t* bytes, size_t count, int paced);
