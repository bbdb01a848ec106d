// The host's serial tty: what the driver asks of the line discipline.
#pragma once

#include <cstdint>
#include <termios.h>

// The termios speed constant for a rate in baud; false for a rate the line does not offer.
bool tty_speed_for_baud(int32_t baud, speed_t& speed);

// Sets t for the camera line: raw bytes, 8 data bits, even parity, 1 stop bit, no flow
// control, the receiver on, modem lines ignored, and line errors marked in the stream
// (INPCK and PARMRK, nothing ignored or stripped).
void tty_line_termios(termios& t, speed_t speed);
