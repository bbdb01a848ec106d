// The host's serial tty: what the driver asks of the line discipline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <termios.h>

// The termios speed constant for a rate in baud; false for a rate the line does not offer.
bool tty_speed_for_baud(int32_t baud, speed_t& speed);

// Sets t for the camera line: raw bytes, 8 data bits, even parity, 1 stop bit, no flow
// control, the receiver on, modem lines ignored, and line errors marked in the stream
// (INPCK and PARMRK, nothing ignored or stripped).
void tty_line_termios(termios& t, speed_t speed);

// Whether the line as read back (now) has what tty_line_termios asked for (wanted): the
// rate, the byte size, the raw modes. Parity may be missing: a pseudo-terminal drops it.
bool tty_line_took(const termios& wanted, const termios& now);

// How long a write may wait for the line to take its bytes: the wire time of count bytes
// at the rate, and a margin, after which the rest is dropped as a dead line would.
uint64_t tty_write_deadline_us(size_t count, int32_t baud);
