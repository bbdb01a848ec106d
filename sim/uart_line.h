// The serial line between the PC and the camera: the time a byte takes on the wire, the rate
// codes of the camera's rate register, and what a receiver set to one rate makes of bytes sent
// at another.
#pragma once

#include <cstdint>
#include <vector>

namespace kv9sim {

// Start bit, 8 data bits, even parity, stop bit.
constexpr int BITS_PER_BYTE = 11;
// The camera's rate register holds 256 - 57600 / rate (0xFF 57600, 0xFD 19200, 0xFA 9600,
// 0xD0 1200).
constexpr int RATE_REGISTER_CLOCK = 57600;

constexpr int64_t byte_time_us(int baud) {
    return baud > 0 ? (int64_t(BITS_PER_BYTE) * 1000000 + baud / 2) / baud : 0;
}

int baud_from_rate_register(uint8_t value);
uint8_t rate_register_from_baud(int baud);
// The program's rate codes 1-4 (57600, 19200, 9600, 1200); 0 for any other code.
int baud_from_rate_code(int code);

// The bytes a receiver at rx_baud takes from a burst of bytes sent back to back at tx_baud,
// with the line idle before and after. The receiver starts on each falling edge, samples each
// bit in its middle and keeps only bytes with a correct parity and stop bit: a byte with a line
// error would be dropped by the PC's driver too, and a pseudo-terminal cannot mark one. With
// equal rates the bytes come through unchanged.
std::vector<uint8_t> receive_at_rate(const std::vector<uint8_t>& sent, int tx_baud, int rx_baud);

} // namespace kv9sim
