// The camera's line data: either the pixels themselves (when the reply has one byte per
// pixel) or the first pixel followed by 4-bit delta codes, low half of each byte first:
// 0-7 add the code, 9-15 subtract 16 - code, and 8 is followed by the new value in two
// codes, low half first. All arithmetic is modulo 256.
#pragma once

#include <cstdint>

inline constexpr int LINE_PIXELS_MAX = 192;

// The decoded line buffer.
extern uint8_t decoded_line[LINE_PIXELS_MAX];

// Decodes count pixels (at most LINE_PIXELS_MAX) from length bytes of compressed data into
// out. Only the given bytes are read: where the codes run out, the remaining pixels repeat
// the last value (with no data at all they are 0).
void decode_line_data(const uint8_t* data, int length, int count, uint8_t* out);

// Decodes the data of the last line reply into decoded_line.
void decode_line(int count);
