// Faults on request: each reply may be preceded by stray bytes, get a wrong checksum, have a
// data byte damaged (so that its checksum fails), lose a byte or not be sent at all. The
// faults are of the kinds the PC's reply readers detect (a stray byte is never one that could
// start a reply, a lost byte is never the header or the length, a damaged reply keeps its
// checksum as sent), so that a run with faults may fail an exchange but never deliver a wrong
// value.
#pragma once

#include "sim/random.h"

#include <cstdint>
#include <vector>

namespace kv9sim {

struct FaultOptions {
    double noise = 0;    // probability per reply of 1-3 stray bytes before it
    double checksum = 0; // of a wrong checksum (an acknowledge becomes a NAK byte)
    double data = 0;     // of one data byte damaged, with no wrong checksum as well
    double drop = 0;     // of one byte missing (an acknowledge goes missing)
    double silence = 0;  // of no reply at all
    bool camera_off = false;
};

constexpr uint8_t NAK_BYTE = 0x15;
// Stray bytes are drawn from this range: none is an acknowledge, a data reply header or a line
// reply header.
constexpr uint8_t NOISE_LOWEST = 0x07;
constexpr uint8_t NOISE_HIGHEST = 0x3F;

std::vector<uint8_t> apply_faults(std::vector<uint8_t> reply, const FaultOptions& faults,
                                  Random& random);

} // namespace kv9sim
