// Faults on the camera's replies: whatever they do, the PC's reply readers either reject the
// reply or get exactly what the camera meant to send.
#include "sim/faults.h"
#include "sim/line_encoder.h"
#include "sim/packets.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The PC's readers over the bytes received, written from their rules; running out of bytes
// stands for the time-out. They return the data, or nothing on any failure.
std::optional<Bytes> read_line(const Bytes& in, uint8_t line) {
    const uint8_t h = uint8_t(line + 0x40);
    size_t i = 0, expected = 0;
    uint8_t sum = 0;
    Bytes log;
    for (uint8_t c : in) {
        log.push_back(c);
        ++i;
        if (i == 1) {
            if (c == h)
                sum = c;
            else
                i = 0, expected = 0, log.clear();
        } else if (i == 2) {
            sum = uint8_t(sum + c);
            expected = size_t(c) + 3;
        } else if (i == expected) {
            if (sum != c)
                return std::nullopt;
            return Bytes(log.begin() + 2, log.end() - 1);
        } else {
            sum = uint8_t(sum + c);
        }
    }
    return std::nullopt;
}

std::optional<Bytes> read_data(const Bytes& in, uint8_t len) {
    size_t i = 0;
    uint8_t sum = 0;
    Bytes dest;
    for (uint8_t c : in) {
        ++i;
        if (i == size_t(len) + 3)
            return sum == c ? std::optional<Bytes>(dest) : std::nullopt;
        sum = uint8_t(sum + c);
        if ((i == 1 && c != 0x02) || (i == 2 && c != len)) {
            i = 0, sum = 0, dest.clear();
            continue;
        }
        if (i >= 3)
            dest.push_back(c);
    }
    return std::nullopt;
}

bool read_ack(const Bytes& in) {
    for (uint8_t c : in)
        if (c == 0x06)
            return true;
    return false;
}

TEST(SimFaults, NoFaultDeliversAWrongValue) {
    kv9sim::FaultOptions all{
        .noise = 0.5, .checksum = 0.5, .data = 0.5, .drop = 0.5, .silence = 0.1};
    kv9sim::Random r = kv9sim::random_stream(11, 0);
    int accepted = 0, rejected = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        uint8_t line = uint8_t(kv9sim::random_below(r, 165));
        Bytes px(size_t(kv9sim::random_below(r, 193)));
        for (uint8_t& p : px) // pixel values that also hit header and length byte values
            p = uint8_t(kv9sim::random_below(r, 4) ? 0x40 + kv9sim::random_below(r, 8)
                                                   : kv9sim::random_below(r, 256));
        Bytes data = kv9sim::encode_line(px.data(), int(px.size()));
        Bytes sent = kv9sim::apply_faults(kv9sim::line_reply(line, data), all, r);
        auto got = read_line(sent, line);
        (got ? accepted : rejected)++;
        if (got) {
            ASSERT_EQ(*got, data) << "trial " << trial;
        }

        Bytes value = {uint8_t(kv9sim::random_below(r, 256)),
                       uint8_t(kv9sim::random_below(r, 256))};
        Bytes reply = kv9sim::apply_faults(kv9sim::data_reply(value), all, r);
        if (auto v = read_data(reply, 2)) {
            ASSERT_EQ(*v, value) << "trial " << trial;
        }
    }
    // Both outcomes occur, so the faults are really applied.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(rejected, 100);
}

TEST(SimFaults, EachKindDoesWhatItSays) {
    kv9sim::Random r = kv9sim::random_stream(1, 0);
    const Bytes reply = kv9sim::data_reply({0x55});
    struct Case {
        const char* name;
        kv9sim::FaultOptions faults;
        bool readable;
        size_t length;
    };
    const std::vector<Case> cases = {
        {"none", {}, true, 4},
        {"silence", {.silence = 1}, false, 0},
        {"camera off", {.camera_off = true}, false, 0},
        {"checksum", {.checksum = 1}, false, 4},
        {"data", {.data = 1}, false, 4},
        {"drop", {.drop = 1}, false, 3},
    };
    for (const Case& c : cases) {
        Bytes out = kv9sim::apply_faults(reply, c.faults, r);
        EXPECT_EQ(out.size(), c.length) << c.name;
        EXPECT_EQ(read_data(out, 1).has_value(), c.readable) << c.name;
    }
    // Stray bytes come before the reply, which still reads.
    Bytes noisy = kv9sim::apply_faults(reply, {.noise = 1}, r);
    EXPECT_GT(noisy.size(), reply.size());
    EXPECT_EQ(read_data(noisy, 1), Bytes{0x55});
    // An acknowledge with a "checksum" fault becomes a byte that is not one.
    EXPECT_FALSE(read_ack(kv9sim::apply_faults(kv9sim::ack_reply(), {.checksum = 1}, r)));
    EXPECT_TRUE(read_ack(kv9sim::apply_faults(kv9sim::ack_reply(), {.noise = 1}, r)));
    EXPECT_TRUE(read_ack(kv9sim::apply_faults(kv9sim::ack_reply(), {.data = 1}, r))); // no data
    // A damaged data byte leaves the header, the length and the checksum as they were.
    Bytes damaged = kv9sim::apply_faults(reply, {.data = 1}, r);
    EXPECT_NE(damaged[2], reply[2]);
    damaged[2] = reply[2];
    EXPECT_EQ(damaged, reply);
}

} // namespace
