// The camera's side of the packet protocol: the parser that turns the bytes received from the
// PC into requests, and the builders of the three kinds of reply.
//
// Requests: a set packet 0x01, n, 0x01, register, 0x00, (n - 3) values, checksum; a query
// 0x02, count, 0x01, register, 0x00, checksum (count = the number of data bytes wanted); a
// line request line + 0x40 sent twice. The checksum is the 8-bit sum of the bytes before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv9sim {

constexpr uint8_t PACKET_SET = 0x01;
constexpr uint8_t PACKET_QUERY = 0x02;
constexpr uint8_t PACKET_FIXED_BYTE3 = 0x01;
constexpr uint8_t PACKET_FIXED_BYTE5 = 0x00;
constexpr uint8_t LINE_REQUEST_BASE = 0x40;
constexpr uint8_t REPLY_ACK = 0x06;
constexpr uint8_t REPLY_DATA = 0x02;
constexpr int QUERY_LENGTH = 6;
constexpr int SET_MIN_COUNT = 4;  // count byte of a set packet with one value
constexpr int SET_MAX_COUNT = 12; // longer set packets are taken for noise
// A packet whose bytes are further apart than this is abandoned (the PC repeats a packet no
// sooner than two ticks, about 110 ms, after the last one began).
constexpr int64_t PACKET_BYTE_GAP_US = 50000;

enum class RequestKind { Set, Query, Line };

struct Request {
    RequestKind kind = RequestKind::Query;
    uint8_t command = 0;         // register (set and query)
    uint8_t reply_count = 0;     // data bytes wanted (query)
    std::vector<uint8_t> values; // values written (set)
    uint8_t line = 0;            // line number (line request)
};

struct PacketParser {
    std::vector<uint8_t> pending;
    int64_t last_byte_us = 0;
};

uint8_t checksum(const uint8_t* bytes, size_t count);

// Takes one received byte (arrived at now_us); returns a request when it completes one.
// Bytes that cannot start or continue a valid packet are dropped, one at a time, so that a
// packet after noise is still found.
std::optional<Request> parser_feed(PacketParser& parser, uint8_t byte, int64_t now_us);

std::vector<uint8_t> ack_reply();
// 0x02, count, data, checksum.
std::vector<uint8_t> data_reply(const std::vector<uint8_t>& data);
// line + 0x40, L, the L data bytes, checksum.
std::vector<uint8_t> line_reply(uint8_t line, const std::vector<uint8_t>& data);

} // namespace kv9sim
