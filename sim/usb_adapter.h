// A USB serial adapter between the camera and the program, as its latency timer treats the
// bytes the camera sends: the adapter gathers them and passes them on in one USB packet when
// 62 have gathered (a full packet) or when its latency timer runs out. The timer counts from
// the last packet the adapter sent and starts again with each: when it runs out with nothing
// held, the adapter sends its status bytes alone, so while the line is quiet it runs out
// every period, and a reply waits for the next of these. FTDI adapters set the timer to
// 16 ms unless told otherwise. Bytes from the program to the camera are not held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv9sim {

constexpr size_t ADAPTER_PACKET_BYTES = 62;

struct UsbAdapter {
    int64_t latency_us = 0; // 0: no adapter, every byte passes when it arrives
    std::vector<uint8_t> held;
    int64_t first_held_us = 0;
    int64_t last_packet_us = 0; // when the adapter last sent a packet, with bytes or without
};

// A byte from the camera reaches the adapter at at_us. What the adapter passes on by then is
// appended to out: the bytes whose timer ran out before it came, and the packet it fills.
void adapter_receive(UsbAdapter& adapter, uint8_t byte, int64_t at_us, std::vector<uint8_t>& out);
// Appends the held bytes to out when their timer has run out by now_us.
void adapter_advance(UsbAdapter& adapter, int64_t now_us, std::vector<uint8_t>& out);
// When the timer passes on the bytes held: the first time it runs out after the first of them
// came; INT64_MAX while none are held.
int64_t adapter_release_us(const UsbAdapter& adapter);

} // namespace kv9sim
