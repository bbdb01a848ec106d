// The simulator's main loop: the camera as a peer on the pseudo-terminal, with wire timing.
#pragma once

#include "sim/options.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace kv9sim {

// A byte on the wire and the time its stop bit ends (microseconds since the start).
struct TimedByte {
    int64_t due_us = 0;
    uint8_t byte = 0;
};

// Puts a burst of `sent_count` bytes on a line at `baud`, starting when the line is free (at
// `start_us` or later): the received bytes (a rate mismatch may change their number) are
// spread evenly over the burst's wire time and appended to queue; `line_free_us` moves to the
// end of the burst. Without wire timing every byte is due at start.
void schedule_burst(std::deque<TimedByte>& queue, const std::vector<uint8_t>& received,
                    size_t sent_count, int baud, int64_t start_us, int64_t& line_free_us,
                    bool wire_timing);

// Runs until SIGTERM or SIGINT; returns the exit code.
int run_simulator(const SimOptions& options);

} // namespace kv9sim
