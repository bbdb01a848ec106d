// The simulator's USB serial adapter: when the bytes the camera sends reach the program.
#include "sim/usb_adapter.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using kv9sim::UsbAdapter;

constexpr int64_t BYTE_US_57600 = 191;

// The time each byte reaches the program, for bytes reaching the adapter at the times given,
// with the simulator's loop waking at the adapter's deadline whenever that comes first.
std::vector<int64_t> pass_times(int64_t latency_us, const std::vector<int64_t>& arrivals) {
    UsbAdapter adapter;
    adapter.latency_us = latency_us;
    std::vector<int64_t> times;
    std::vector<uint8_t> out;
    const auto passed_at = [&](int64_t t) {
        times.insert(times.end(), out.size(), t);
        out.clear();
    };
    for (const int64_t at : arrivals) {
        for (int64_t due = adapter_release_us(adapter); due <= at;
             due = adapter_release_us(adapter)) {
            adapter_advance(adapter, due, out);
            passed_at(due);
        }
        adapter_receive(adapter, 0x55, at, out);
        passed_at(at);
    }
    for (int64_t due = adapter_release_us(adapter); due != INT64_MAX;
         due = adapter_release_us(adapter)) {
        adapter_advance(adapter, due, out);
        passed_at(due);
    }
    return times;
}

std::vector<int64_t> burst(int64_t start_us, int count) {
    std::vector<int64_t> times;
    for (int i = 1; i <= count; ++i) {
        times.push_back(start_us + i * BYTE_US_57600);
    }
    return times;
}

std::vector<int64_t> repeated(int64_t t, int count) { return std::vector<int64_t>(count, t); }

std::vector<int64_t> joined(std::vector<int64_t> a, const std::vector<int64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(SimUsbAdapter, HoldsTheCamerasBytesUntilAPacketIsFullOrTheTimerRunsOut) {
    const struct {
        const char* rule;
        int64_t latency_us;
        std::vector<int64_t> arrivals;
        std::vector<int64_t> passed;
    } cases[] = {
        {"without an adapter each byte passes as it comes", 0, burst(0, 3), burst(0, 3)},
        {"a short reply waits for the timer, which counts from the adapter's last packet", 16000,
         burst(1000, 4), repeated(16000, 4)},
        {"on a quiet line the timer keeps running out (the status packets): a reply after a "
         "pause goes when it next does",
         16000, burst(40000, 4), repeated(48000, 4)},
        {"62 bytes go at once and start the timer again; the rest wait for it", 16000, burst(0, 70),
         joined(repeated(62 * BYTE_US_57600, 62), repeated(62 * BYTE_US_57600 + 16000, 8))},
        {"a byte after the timer ran out goes with the next run-out",
         1000,
         {0, 500, 5200},
         {1000, 1000, 6000}},
        {"a byte that comes while bytes are held joins them", 1000, {0, 999}, {1000, 1000}},
        {"a byte that comes as the timer runs out goes with it", 1000, {0, 3000}, {1000, 3000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pass_times(c.latency_us, c.arrivals), c.passed) << c.rule;
    }
}

} // namespace
