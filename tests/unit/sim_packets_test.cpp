// The camera's packet parser and reply builders, with the link's documented example bytes.
#include "sim/logs.h"
#include "sim/packets.h"
#include "tests/test_directory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace {

using kv9sim::Request;
using kv9sim::RequestKind;

// Feeds bytes 1 ms apart; returns the requests completed.
std::vector<Request> feed(kv9sim::PacketParser& p, const std::vector<uint8_t>& bytes,
                          int64_t start_us = 0, int64_t step_us = 1000) {
    std::vector<Request> out;
    int64_t t = start_us;
    for (uint8_t b : bytes) {
        if (auto r = kv9sim::parser_feed(p, b, t))
            out.push_back(*r);
        t += step_us;
    }
    return out;
}

TEST(SimPackets, ParsesTheThreeKindsOfRequest) {
    kv9sim::PacketParser p;
    auto got = feed(p, {0x01, 0x05, 0x01, 0x30, 0x00, 0x2C, 0x01, 0x64, // exposure time 300
                        0x02, 0x01, 0x01, 0x2E, 0x00, 0x32,             // status query
                        0x45, 0x45,                                     // line 5
                        0x02, 0x03, 0x01, 0x49, 0x00, 0x4F,             // 3-byte query
                        0x01, 0x04, 0x01, 0x38, 0x00, 0xFF, 0x3D});     // one-value set
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].kind, RequestKind::Set);
    EXPECT_EQ(got[0].command, 0x30);
    EXPECT_EQ(got[0].values, (std::vector<uint8_t>{0x2C, 0x01}));
    EXPECT_EQ(got[1].kind, RequestKind::Query);
    EXPECT_EQ(got[1].command, 0x2E);
    EXPECT_EQ(got[1].reply_count, 1);
    EXPECT_EQ(got[2].kind, RequestKind::Line);
    EXPECT_EQ(got[2].line, 5);
    EXPECT_EQ(got[3].reply_count, 3);
    EXPECT_EQ(got[3].command, 0x49);
    EXPECT_EQ(got[4].values, (std::vector<uint8_t>{0xFF}));
}

TEST(SimPackets, FindsAPacketAfterNoiseAndRejectsDamagedOnes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t requests;
    };
    const std::vector<Case> cases = {
        {"noise before a query", {0x17, 0x99, 0x02, 0x01, 0x01, 0x2E, 0x00, 0x32}, 1},
        {"bad checksum", {0x02, 0x01, 0x01, 0x2E, 0x00, 0x33}, 0},
        {"wrong fixed byte", {0x02, 0x01, 0x02, 0x2E, 0x00, 0x33}, 0},
        {"bad packet then a good one",
         {0x01, 0x05, 0x01, 0x30, 0x00, 0x2C, 0x01, 0x65, 0x45, 0x45},
         1},
        {"line request halves differ", {0x45, 0x46, 0x46}, 1},
        {"set count out of range", {0x01, 0x40, 0x01, 0x30, 0x00, 0x71}, 0},
    };
    for (const Case& c : cases) {
        kv9sim::PacketParser p;
        EXPECT_EQ(feed(p, c.bytes).size(), c.requests) << c.name;
    }
}

TEST(SimPackets, AbandonsAPacketCutShortBySilence) {
    kv9sim::PacketParser p;
    feed(p, {0x02, 0x01, 0x01}, 0);
    // The rest arrives long after: the stale start is dropped, the new packet is whole.
    auto got = feed(p, {0x02, 0x01, 0x01, 0x37, 0x00, 0x3B}, 500000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].command, 0x37);
}

TEST(SimPackets, BuildsRepliesWithTheirChecksums) {
    EXPECT_EQ(kv9sim::data_reply({0x55}), (std::vector<uint8_t>{0x02, 0x01, 0x55, 0x58}));
    EXPECT_EQ(kv9sim::line_reply(5, {0x10, 0x20}),
              (std::vector<uint8_t>{0x45, 0x02, 0x10, 0x20, 0x77}));
    EXPECT_EQ(kv9sim::ack_reply(), (std::vector<uint8_t>{0x06}));
}

TEST(SimRequestLog, ALinePerRequestWhereverTheReadsSplitThemAndTheRateWhereItChanges) {
    const std::string path = (test_temp_directory() / "requests.txt").string();
    kv9sim::SimOptions options;
    options.request_log = path;
    kv9sim::SimLogs logs;
    std::string error;
    ASSERT_TRUE(kv9sim::open_logs(logs, options, error)) << error;
    // A stray byte, then a status query split over two reads, at 9600.
    const std::vector<uint8_t> first = {0x55, 0x02, 0x01, 0x01};
    const std::vector<uint8_t> second = {0x2E, 0x00, 0x32, 0x45, 0x45};
    kv9sim::log_sent_bytes(logs, first.data(), first.size(), 9600);
    kv9sim::log_sent_bytes(logs, second.data(), second.size(), 9600);
    // At 57600: the bytes of a request cut short stay until the log closes.
    const std::vector<uint8_t> third = {0x02, 0x01};
    kv9sim::log_sent_bytes(logs, third.data(), third.size(), 57600);
    kv9sim::close_logs(logs);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "rate 9600\n"
                          "55 02 01 01 2E 00 32\n"
                          "45 45\n"
                          "rate 57600\n"
                          "02 01\n");
}

} // namespace
