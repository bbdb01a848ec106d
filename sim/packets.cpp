/*
 * Finds requests in a stream of bytes that may hold noise, and builds the replies. parser_feed
 * adds each byte to the pending ones and has judge look at them from the start; judge asks for
 * more, accepts a packet, or rejects the first byte, after which the rest is judged again. The
 * state between calls lives in the caller's PacketParser, so separate streams need separate
 * parsers.
 */
#include "sim/packets.h"

namespace kv9sim {

uint8_t checksum(const uint8_t* bytes, size_t count) {
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum = uint8_t(sum + bytes[i]);
    return sum;
}

namespace {

enum class Verdict { NeedMore, Invalid, Complete };

// Judges the bytes collected so far; fills the request when they form a whole packet.
Verdict judge(const std::vector<uint8_t>& p, Request& out) {
    // Needs at least one byte; the loop in parser_feed sees to that.
    const uint8_t first = p[0];
    if (first == PACKET_SET || first == PACKET_QUERY) {
        if (p.size() < 2)
            return Verdict::NeedMore;
        // A set packet is 3 bytes longer than its count: a count of 4 makes 7 bytes, with the one
        // value at index 5 and the checksum at index 6.
        size_t total = first == PACKET_QUERY ? QUERY_LENGTH : size_t(p[1]) + 3;
        if (first == PACKET_SET && (p[1] < SET_MIN_COUNT || p[1] > SET_MAX_COUNT))
            return Verdict::Invalid;
        // The fixed bytes are tested as soon as they are there, so noise that looks like a start
        // is dropped without waiting for a whole packet.
        if (p.size() >= 3 && p[2] != PACKET_FIXED_BYTE3)
            return Verdict::Invalid;
        if (p.size() >= 5 && p[4] != PACKET_FIXED_BYTE5)
            return Verdict::Invalid;
        if (p.size() < total)
            return Verdict::NeedMore;
        if (checksum(p.data(), total - 1) != p[total - 1])
            return Verdict::Invalid;
        out = Request{};
        out.command = p[3];
        if (first == PACKET_QUERY) {
            out.kind = RequestKind::Query;
            out.reply_count = p[1];
        } else {
            out.kind = RequestKind::Set;
            out.values.assign(p.begin() + 5, p.begin() + long(total) - 1);
        }
        return Verdict::Complete;
    }
    if (first >= LINE_REQUEST_BASE) {
        if (p.size() < 2)
            return Verdict::NeedMore;
        if (p[1] != first)
            return Verdict::Invalid;
        out = Request{};
        out.kind = RequestKind::Line;
        out.line = uint8_t(first - LINE_REQUEST_BASE);
        return Verdict::Complete;
    }
    return Verdict::Invalid;
}

} // namespace

std::optional<Request> parser_feed(PacketParser& parser, uint8_t byte, int64_t now_us) {
    if (!parser.pending.empty() && now_us - parser.last_byte_us > PACKET_BYTE_GAP_US)
        parser.pending.clear();
    parser.last_byte_us = now_us;
    parser.pending.push_back(byte);
    while (!parser.pending.empty()) {
        Request request;
        switch (judge(parser.pending, request)) {
        case Verdict::NeedMore: return std::nullopt;
        case Verdict::Complete: parser.pending.clear(); return request;
        case Verdict::Invalid: parser.pending.erase(parser.pending.begin()); break;
        }
    }
    return std::nullopt;
}

std::vector<uint8_t> ack_reply() { return {REPLY_ACK}; }

std::vector<uint8_t> data_reply(const std::vector<uint8_t>& data) {
    // The count is a single byte, so a reply can describe at most 255 data bytes.
    std::vector<uint8_t> reply{REPLY_DATA, uint8_t(data.size())};
    reply.insert(reply.end(), data.begin(), data.end());
    reply.push_back(checksum(reply.data(), reply.size()));
    return reply;
}

std::vector<uint8_t> line_reply(uint8_t line, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> reply{uint8_t(line + LINE_REQUEST_BASE), uint8_t(data.size())};
    reply.insert(reply.end(), data.begin(), data.end());
    // Computed before it is appended, so it covers the line byte, the count and the data.
    reply.push_back(checksum(reply.data(), reply.size()));
    return reply;
}

} // namespace kv9sim
