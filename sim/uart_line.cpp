#include "sim/uart_line.h"

#include <bit>
#include <cmath>

namespace kv9sim {

int baud_from_rate_register(uint8_t value) {
    int divisor = 256 - int(value);
    return RATE_REGISTER_CLOCK / divisor;
}

uint8_t rate_register_from_baud(int baud) {
    int divisor = baud > 0 ? RATE_REGISTER_CLOCK / baud : 256;
    if (divisor < 1)
        divisor = 1;
    if (divisor > 256)
        divisor = 256;
    return uint8_t(256 - divisor);
}

int baud_from_rate_code(int code) {
    switch (code) {
    case 1: return 57600;
    case 2: return 19200;
    case 3: return 9600;
    case 4: return 1200;
    default: return 0;
    }
}

namespace {

// Line level in bit slot `slot` of the burst (slot < 0 or past the end: idle, high).
int line_level(const std::vector<uint8_t>& sent, long slot) {
    if (slot < 0 || slot >= long(sent.size()) * BITS_PER_BYTE)
        return 1;
    uint8_t byte = sent[size_t(slot / BITS_PER_BYTE)];
    int bit = int(slot % BITS_PER_BYTE);
    if (bit == 0)
        return 0; // start
    if (bit <= 8)
        return (byte >> (bit - 1)) & 1;
    if (bit == 9)
        return std::popcount(byte) & 1; // even parity: the bit makes the count of ones even
    return 1;                           // stop
}

} // namespace

std::vector<uint8_t> receive_at_rate(const std::vector<uint8_t>& sent, int tx_baud, int rx_baud) {
    if (tx_baud == rx_baud)
        return sent;
    std::vector<uint8_t> received;
    if (tx_baud <= 0 || rx_baud <= 0)
        return received;
    // Time is counted in transmitter bit slots; a receiver bit lasts `ratio` slots.
    const double ratio = double(tx_baud) / double(rx_baud);
    const long end_slot = long(sent.size()) * BITS_PER_BYTE;
    auto level_at = [&](double t) { return line_level(sent, long(std::floor(t))); };

    double search_from = 0;
    for (;;) {
        // Next falling edge: a slot boundary where the line goes from high to low.
        long edge = long(std::ceil(search_from));
        while (edge < end_slot && !(line_level(sent, edge - 1) == 1 && line_level(sent, edge) == 0))
            ++edge;
        if (edge >= end_slot)
            break;
        double start = double(edge);
        if (level_at(start + 0.5 * ratio) != 0) { // a glitch, not a start bit
            search_from = start + 0.5 * ratio;
            continue;
        }
        int bits[10];
        for (int k = 0; k < 10; ++k)
            bits[k] = level_at(start + (k + 1.5) * ratio);
        uint8_t value = 0;
        int ones = 0;
        for (int k = 0; k < 8; ++k) {
            value = uint8_t(value | (bits[k] << k));
            ones += bits[k];
        }
        bool parity_ok = ((ones + bits[8]) & 1) == 0;
        bool stop_ok = bits[9] == 1;
        if (parity_ok && stop_ok)
            received.push_back(value);
        search_from = start + 10.5 * ratio;
    }
    return received;
}

} // namespace kv9sim
