// An in-process camera for the camera link's tests: a serial device on the fake clock that
// answers the program's packets as the camera does, one byte per 11 bit times, with hooks
// to script odd replies and line errors. Every packet the program sends is recorded.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct PeerByte {
    uint8_t byte = 0;
    uint8_t errors = 0; // LINE_* bits the receiver sees with it
};

struct SentPacket {
    Bytes bytes;
    uint64_t at_us = 0;
    int32_t baud = 0; // the rate of the port when it was sent
};

struct TestCamera {
    // The line as opened by the program, and the camera's own rate; they must agree for
    // the camera to understand and to be understood.
    int32_t port_baud = 0;
    int32_t camera_baud = 9600;
    bool device_present = true;
    int open_error = ENOENT; // what opening says while the device is not present
    bool powered = true;
    bool can_switch_rate = true;
    int opens = 0;
    int closes = 0;

    std::map<uint8_t, Bytes> registers; // last value written to each register
    uint8_t status = 0x80;              // the status byte (full frame, idle)
    // Status queries still to be answered with the step or exposure bits set.
    int busy_status_replies = 0;
    uint8_t busy_bits = 0;
    Bytes peak_result = {0, 0, 0};

    // The pixels of sensor line n (as many as the readout width asks for).
    std::function<Bytes(int line, int first_pixel, int width)> line_pixels;
    // Replaces the camera's reply to a packet when set and returning true.
    std::function<bool(const Bytes& packet, std::vector<PeerByte>& reply)> override_reply;
    // Extra delay before the reply starts, in microseconds.
    uint64_t reply_delay_us = 0;

    std::vector<SentPacket> sent;
};

extern TestCamera test_camera;

// Installs the test camera as the serial device on the fake clock, resets it and the
// program's state (the camera link at 9600, automatic), and opens the camera port. Call
// peer_uninstall after.
void peer_install();
void peer_uninstall();

// The usual reply to a packet, as the camera would give it.
std::vector<PeerByte> camera_reply(const Bytes& packet);
// Reply bytes without line errors.
std::vector<PeerByte> clean(const Bytes& bytes);
// A data reply: 0x02, n, data, checksum.
Bytes data_reply(const Bytes& data);
// A line reply: line + 0x40, L, data, checksum.
Bytes line_reply(int line, const Bytes& data);
// The compressed form of a line, as the camera sends it when shorter than the pixels.
Bytes compress_line(const Bytes& pixels);

// The text screen written by a "dump" line of the key script, to see a box while it is up.
std::string screen_dump_path(const std::string& name);
std::string read_screen_dump(const std::string& name);

// Packets sent that start with this first byte (0x01 sets, 0x02 queries) and command.
int count_packets(uint8_t kind, uint8_t command);
int count_line_requests();
