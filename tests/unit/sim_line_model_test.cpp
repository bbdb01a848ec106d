// The serial line model: byte times, the rate register and a receiver at the wrong rate.
#include "sim/peer.h"
#include "sim/uart_line.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

using namespace kv9sim;

TEST(SimUartLine, RatesAndByteTimes) {
    struct Row {
        int code;
        int baud;
        uint8_t reg;
        int64_t byte_us;
    };
    for (Row r : {Row{1, 57600, 0xFF, 191}, Row{2, 19200, 0xFD, 573}, Row{3, 9600, 0xFA, 1146},
                  Row{4, 1200, 0xD0, 9167}}) {
        EXPECT_EQ(baud_from_rate_code(r.code), r.baud);
        EXPECT_EQ(baud_from_rate_register(r.reg), r.baud);
        EXPECT_EQ(rate_register_from_baud(r.baud), r.reg);
        EXPECT_EQ(byte_time_us(r.baud), r.byte_us);
    }
    EXPECT_EQ(baud_from_rate_code(0), 0);
}

TEST(SimUartLine, MatchingRatesPassBytesAndMismatchesGarbleThem) {
    const std::vector<uint8_t> packet = {0x02, 0x01, 0x01, 0x37, 0x00, 0x3B};
    EXPECT_EQ(receive_at_rate(packet, 9600, 9600), packet);
    for (int rx : {57600, 19200, 1200}) {
        std::vector<uint8_t> heard = receive_at_rate(packet, 9600, rx);
        EXPECT_NE(heard, packet) << rx;
        EXPECT_LE(heard.size(), packet.size() * 6) << rx;
    }
    // Slower receivers see fewer bytes than were sent.
    EXPECT_LT(receive_at_rate(packet, 57600, 1200).size(), packet.size());
    EXPECT_TRUE(receive_at_rate(packet, 9600, 0).empty());
}

TEST(SimUartLine, BurstsQueueBehindEachOtherAtTheLineRate) {
    std::deque<TimedByte> q;
    int64_t free_us = 0;
    schedule_burst(q, {1, 2}, 2, 9600, 1000, free_us, true);
    schedule_burst(q, {3}, 1, 9600, 1500, free_us, true); // the line is still busy
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].due_us, 1000 + 1146);
    EXPECT_EQ(q[1].due_us, 1000 + 2 * 1146);
    EXPECT_EQ(q[2].due_us, 1000 + 3 * 1146);
    EXPECT_EQ(free_us, 1000 + 3 * 1146);
    // Garbled bursts spread what was heard over the wire time of what was sent.
    std::deque<TimedByte> g;
    int64_t g_free = 0;
    schedule_burst(g, {9}, 4, 9600, 0, g_free, true);
    EXPECT_EQ(g[0].due_us, 4 * 1146);
    std::deque<TimedByte> fast;
    int64_t f_free = 0;
    schedule_burst(fast, {1, 2}, 2, 9600, 700, f_free, false);
    EXPECT_EQ(fast[1].due_us, 700);
}

} // namespace
