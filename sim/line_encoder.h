// The camera's line compression: the first pixel as it is, then one 4-bit code per pixel
// (a small step up or down, or an escape followed by the new value in two codes), packed two
// codes to a byte, low half first. A line that would not get shorter is sent raw; the receiver
// tells the two apart by the length alone (raw when the length equals the pixel count).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv9sim {

constexpr uint8_t CODE_ESCAPE = 8;     // the next two codes carry the value, low half first
constexpr int MAX_SMALL_STEP = 7;      // codes 1-7 add 1-7, codes 9-15 subtract 7-1
constexpr int CODE_NEGATIVE_BASE = 16; // code = 16 + step for steps -7..-1

// The data bytes of a line reply for these pixels: compressed when that is shorter than the
// pixel count, otherwise the pixels themselves.
std::vector<uint8_t> encode_line(const uint8_t* pixels, int count);

} // namespace kv9sim
