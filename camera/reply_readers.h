// Reading the camera's replies: a register's data, the acknowledge of a set, and an image
// line. Each reader waits at most 2 ticks for the next byte (a reply starts within 2 ticks
// of the request), skips what comes before a valid header, and checks the checksum.
#pragma once

#include "camera/camera_error.h"
#include "platform/serial.h"

#include <cstdint>

// Room for the longest reply a request can ask for: header, length byte, 255 data bytes
// and the checksum.
inline constexpr int REPLY_LOG_BYTES = 3 + 255;

// The bytes of the reply being read, from position 0 (a line reply's data from position 2).
extern uint8_t reply_log[REPLY_LOG_BYTES];
// The data byte of the last one-byte query.
extern uint8_t last_reply_byte;

inline constexpr uint32_t REPLY_WAIT_TICKS = 2;

// The reply to a query that asked for len (0-255) data bytes: 0x02, len, the data, the
// checksum. The data go to dest (len bytes).
CameraError read_data_reply(int len, uint8_t* dest);
// The single byte 0x06 that acknowledges a set.
CameraError read_ack();
// The reply to a line request: line + 0x40, L, L data bytes, the checksum.
CameraError read_line_reply(uint8_t line);

// Waits for a received byte; false when the tick count passed the deadline with none.
// needed is how many more bytes the reply needs at the least, and frame, when given, what
// the reply says of its own length: the line wakes the reader once that has come (or at the
// deadline), not at every byte.
bool await_reply_byte(uint32_t deadline_ticks, int needed = 1, const SerialFrame* frame = nullptr);
