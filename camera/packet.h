// The packets sent to the camera. Packet types 0-26: even types 0-24 query a register, odd
// types 1-25 set one, and type 26 requests an image line. The register (command byte) of a
// type comes from one table; types 0/1 and 24/25 take it from the data.
#pragma once

#include <cstdint>

// Camera registers (command bytes).
inline constexpr uint8_t REG_CONTROL_STATUS = 0x2E; // written: control word; read: status
inline constexpr uint8_t REG_RELAYS = 0x2F;
inline constexpr uint8_t REG_EXPOSURE_TIME = 0x30;
inline constexpr uint8_t REG_READOUT_START = 0x32;
inline constexpr uint8_t REG_READOUT_WIDTH = 0x33;
inline constexpr uint8_t REG_RESERVED_34 = 0x34; // has packet types, not used by the program
inline constexpr uint8_t REG_ADC_WINDOW = 0x35;
inline constexpr uint8_t REG_RESERVED_36 = 0x36; // likewise
inline constexpr uint8_t REG_PING = 0x37;
inline constexpr uint8_t REG_LINK_RATE = 0x38;
inline constexpr uint8_t REG_PEAK_SEARCH = 0x3A;
inline constexpr uint8_t REG_PEAK_RESULT = 0x49;

// Packet types by what they do.
inline constexpr int QUERY_REGISTER_BYTE = 0; // data[0] = register
inline constexpr int SET_REGISTER_BYTE = 1;   // data[0] = register, data[1] = value
inline constexpr int QUERY_PING = 2;
inline constexpr int SET_PING = 3;
inline constexpr int QUERY_STATUS = 4;
inline constexpr int SET_CONTROL_WORD = 5;
inline constexpr int QUERY_EXPOSURE_TIME = 6;
inline constexpr int SET_EXPOSURE_TIME = 7;
inline constexpr int QUERY_READOUT_START = 8;
inline constexpr int SET_READOUT_START = 9;
inline constexpr int QUERY_READOUT_WIDTH = 10;
inline constexpr int SET_READOUT_WIDTH = 11;
inline constexpr int SET_LINK_RATE = 19;
inline constexpr int QUERY_RELAYS = 20;
inline constexpr int SET_RELAYS = 21;
inline constexpr int QUERY_PEAK_SEARCH = 22;
inline constexpr int SET_PEAK_SEARCH = 23;
inline constexpr int QUERY_REGISTER = 24; // data[0] = N reply bytes, data[1] = register
inline constexpr int SET_REGISTER = 25;   // data[0] = N, data[1] = register, then N values
inline constexpr int LINE_REQUEST = 26;   // data[0] = line number
inline constexpr int PACKET_TYPE_LAST = 26;

// Packet kinds (first byte) and the acknowledge of a set.
inline constexpr uint8_t PACKET_SET = 0x01;
inline constexpr uint8_t PACKET_QUERY = 0x02;
inline constexpr uint8_t REPLY_ACK = 0x06;
inline constexpr uint8_t LINE_REQUEST_BASE = 0x40; // a line request is line + 0x40, twice

// The longest packet: a type 25 set with 255 values.
inline constexpr int PACKET_MAX_BYTES = 255 + 6;

// The packet being sent, and the N of the last type 24 or 25 packet built (the type 24
// reply reader needs it).
struct PacketBuffer {
    uint8_t bytes[PACKET_MAX_BYTES] = {};
    int count = 0;
    uint8_t kept_n = 0;
};

extern PacketBuffer packet;

// The 8-bit sum of the bytes.
uint8_t checksum8(const uint8_t* bytes, int count);

// Builds the packet of the type into `packet` and returns its length; 0 for a type
// outside 0-26 (nothing to send). data may be null for the types that take none.
int build_packet(int type, const uint8_t* data);
