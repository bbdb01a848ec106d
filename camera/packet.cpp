/*
 * Turns a packet type and its data into the bytes that go to the camera, held in one shared buffer
 * that the next build overwrites. The parity of the type picks query or set, a table gives the
 * register, and the header, values and checksum are then laid down in order. A line request leaves
 * this path early, as its two equal bytes carry neither header nor checksum.
 */
#include "camera/packet.h"

PacketBuffer packet = {};

namespace {

// The register of each type / 2; 0 where the data give it.
constexpr uint8_t COMMAND_BYTES[13] = {
    0,
    REG_PING,
    REG_CONTROL_STATUS,
    REG_EXPOSURE_TIME,
    REG_READOUT_START,
    REG_READOUT_WIDTH,
    REG_RESERVED_34,
    REG_ADC_WINDOW,
    REG_RESERVED_36,
    REG_LINK_RATE,
    REG_RELAYS,
    REG_PEAK_SEARCH,
    0,
};

constexpr uint8_t HEADER_FIXED = 0x01; // byte 3 of every register packet
constexpr uint8_t HEADER_ZERO = 0x00;  // byte 5
constexpr uint8_t SET_LENGTH_ONE = 0x04;
constexpr uint8_t SET_LENGTH_TWO = 0x05;

uint8_t data_at(const uint8_t* data, int i) { return data != nullptr ? data[i] : 0; }

// The sum covers the header as well as the values and wraps at 256. A ping query is 02 01 01 37
// 00, so 3B follows and the count becomes 6.
int finish(int count) {
    packet.bytes[count] = checksum8(packet.bytes, count);
    packet.count = count + 1;
    return packet.count;
}

int build_header(uint8_t kind, uint8_t length, uint8_t command) {
    packet.bytes[0] = kind;
    packet.bytes[1] = length;
    packet.bytes[2] = HEADER_FIXED;
    packet.bytes[3] = command;
    packet.bytes[4] = HEADER_ZERO;
    return 5;
}

} // namespace

uint8_t checksum8(const uint8_t* bytes, int count) {
    uint8_t sum = 0;
    for (int i = 0; i < count; ++i) {
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    return sum;
}

int build_packet(int type, const uint8_t* data) {
    if (type < 0 || type > PACKET_TYPE_LAST) {
        packet.count = 0;
        return 0;
    }
    if (type == LINE_REQUEST) {
        const uint8_t request = static_cast<uint8_t>(data_at(data, 0) + LINE_REQUEST_BASE);
        packet.bytes[0] = request;
        packet.bytes[1] = request;
        packet.count = 2;
        return 2;
    }
    // A query and the set after it share one entry: types 18 and 19 both give entry 9, the link
    // rate register.
    uint8_t command = COMMAND_BYTES[type / 2];
    if (type == QUERY_REGISTER_BYTE || type == SET_REGISTER_BYTE) {
        command = data_at(data, 0);
    } else if (type == QUERY_REGISTER || type == SET_REGISTER) {
        command = data_at(data, 1);
        packet.kept_n = data_at(data, 0);
    }
    if (type % 2 == 0) {
        uint8_t reply_bytes = 1;
        if (type == QUERY_EXPOSURE_TIME) {
            reply_bytes = 2;
        } else if (type == QUERY_REGISTER) {
            reply_bytes = packet.kept_n;
        }
        return finish(build_header(PACKET_QUERY, reply_bytes, command));
    }
    if (type == SET_CONTROL_WORD || type == SET_EXPOSURE_TIME) {
        int n = build_header(PACKET_SET, SET_LENGTH_TWO, command);
        packet.bytes[n++] = data_at(data, 0);
        packet.bytes[n++] = data_at(data, 1);
        return finish(n);
    }
    if (type == SET_REGISTER) {
        int n = build_header(PACKET_SET, SET_LENGTH_TWO, command);
        // The values start at data[2], after N and the register. With N at 255 the packet takes 5
        // + 255 + 1 = 261 bytes, which just fills the buffer.
        for (int i = 0; i < packet.kept_n; ++i) {
            packet.bytes[n++] = data_at(data, 2 + i);
        }
        return finish(n);
    }
    int n = build_header(PACKET_SET, SET_LENGTH_ONE, command);
    packet.bytes[n++] = data_at(data, type == SET_REGISTER_BYTE ? 1 : 0);
    return finish(n);
}
