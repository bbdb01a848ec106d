/*
 * Simulates a camera on the far end of the serial line, so the program's port code can run without
 * hardware. A write is recorded, answered by the test's override or by camera_reply, and the
 * answer's bytes are queued with the time each would arrive at the port's rate. Waiting on the
 * port sleeps on the fake clock until the next byte is due and hands it to serial_receive.
 * test_camera holds the camera's settings and what was seen of the program; peer_install must come
 * before a test and peer_uninstall after it.
 */
#include "camera_test_peer.h"
#include "app/program.h"

#include "camera/serial_port.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "platform/textscreen.h"
#include "tests/test_directory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <fstream>
#include <sstream>

TestCamera test_camera;

namespace {

struct Scheduled {
    uint64_t due_us;
    PeerByte byte;
};

// Reply bytes still on the wire, sent from the front; opening or closing the port drops them.
std::deque<Scheduled> pending;

// Eleven bits a byte, rounded down to whole microseconds: 9600 baud gives 1145. The rate must not
// be zero.
uint64_t byte_time_us(int32_t baud) { return 11000000ull / static_cast<uint64_t>(baud); }

uint8_t sum8(const Bytes& b, size_t n) {
    uint8_t s = 0;
    for (size_t i = 0; i < n; ++i) {
        s = static_cast<uint8_t>(s + b[i]);
    }
    return s;
}

// Zero means an unknown rate byte, on which the camera keeps its rate.
int32_t baud_for_rate_byte(uint8_t b) {
    switch (b) {
    case 0xFF: return 57600;
    case 0xFD: return 19200;
    case 0xFA: return 9600;
    case 0xD0: return 1200;
    default: return 0;
    }
}

// A failed open changes nothing here: neither the count of opens nor the port's rate.
int peer_open(const char*, int32_t baud) {
    if (!test_camera.device_present) {
        return test_camera.open_error;
    }
    ++test_camera.opens;
    test_camera.port_baud = baud;
    pending.clear();
    return 0;
}

void peer_close() {
    ++test_camera.closes;
    pending.clear();
}

void peer_write(const uint8_t* bytes, size_t count) {
    const Bytes packet(bytes, bytes + count);
    const uint64_t now = plat_now_us();
    test_camera.sent.push_back({packet, now, test_camera.port_baud});
    // A rate mismatch garbles everything; the camera neither understands nor is understood.
    if (!test_camera.powered || test_camera.port_baud != test_camera.camera_baud) {
        // The packet is already in sent, so tests can also see what the camera never answered.
        return;
    }
    std::vector<PeerByte> reply;
    // An override that returns true has the last word, even with an empty reply, which is silence;
    // camera_reply is then skipped and no register is stored.
    if (!(test_camera.override_reply && test_camera.override_reply(packet, reply))) {
        reply = camera_reply(packet);
    }
    const uint64_t byte_us = byte_time_us(test_camera.port_baud);
    // The first reply byte is due once the packet has crossed, the delay has passed and the byte
    // itself has crossed: for 2 bytes at 9600 baud without delay, 3 * 1145 = 3435 us after the
    // write.
    uint64_t at = now + count * byte_us + test_camera.reply_delay_us;
    for (const PeerByte& b : reply) {
        at += byte_us;
        pending.push_back({at, b});
    }
    // A rate change takes effect after the acknowledge.
    if (packet.size() == 7 && packet[0] == 0x01 && packet[3] == 0x38 &&
        test_camera.can_switch_rate) {
        // From here on the mismatch test above drops packets until the port is opened again at the
        // new rate.
        const int32_t baud = baud_for_rate_byte(packet[5]);
        if (baud != 0) {
            test_camera.camera_baud = baud;
        }
    }
}

void deliver_due() {
    const uint64_t now = plat_now_us();
    while (!pending.empty() && pending.front().due_us <= now) {
        serial_receive(pending.front().byte.byte, pending.front().byte.errors);
        pending.pop_front();
    }
}

// Sleeps no further than the first due byte, so a reader wakes at its arrival time and not at the
// end of its timeout.
void peer_wait(uint64_t timeout_us) {
    deliver_due();
    if (serial_rx_available()) {
        return;
    }
    const uint64_t now = plat_now_us();
    uint64_t until = now + timeout_us;
    if (!pending.empty() && pending.front().due_us < until) {
        until = pending.front().due_us;
    }
    plat_sleep_us(until - now);
    deliver_due();
}

const SerialDevice test_device = {"test camera", peer_open, peer_close, peer_write, peer_wait};

Bytes query_data(uint8_t command, uint8_t n) {
    TestCamera& cam = test_camera;
    if (command == 0x2E) {
        // Reports busy for a set number of queries, then the plain status, so a test can end a
        // polling loop.
        if (cam.busy_status_replies > 0) {
            --cam.busy_status_replies;
            return {static_cast<uint8_t>(cam.status | cam.busy_bits)};
        }
        return {cam.status};
    }
    if (command == 0x49) {
        return cam.peak_result;
    }
    if (command == 0x3A) {
        return {0};
    }
    // A register never written reads as zeros; a stored value is cut or padded to the n bytes
    // asked for.
    Bytes value = cam.registers.count(command) != 0 ? cam.registers[command] : Bytes{};
    value.resize(n, 0);
    return value;
}

} // namespace

std::vector<PeerByte> clean(const Bytes& bytes) {
    std::vector<PeerByte> out;
    for (uint8_t b : bytes) {
        out.push_back({b, 0});
    }
    return out;
}

// The checksum covers the header and length too: data 10 gives 02 01 10 13 in hex. The length byte
// limits data to 255 bytes.
Bytes data_reply(const Bytes& data) {
    Bytes r = {0x02, static_cast<uint8_t>(data.size())};
    r.insert(r.end(), data.begin(), data.end());
    r.push_back(sum8(r, r.size()));
    return r;
}

Bytes line_reply(int line, const Bytes& data) {
    Bytes r = {static_cast<uint8_t>(line + 0x40), static_cast<uint8_t>(data.size())};
    r.insert(r.end(), data.begin(), data.end());
    r.push_back(sum8(r, r.size()));
    return r;
}

// Stores the first pixel whole, then a 4-bit code for each step, low half of a byte first. Pixels
// 10, 12, 9, 9, 9 have steps +2, -3, 0, 0, so codes 2, 13, 0, 0 and bytes 0A D2 00 in hex.
Bytes compress_line(const Bytes& pixels) {
    if (pixels.empty()) {
        return pixels;
    }
    std::vector<uint8_t> codes;
    for (size_t i = 1; i < pixels.size(); ++i) {
        // The step wraps modulo 256: from 255 to 1 is +2.
        const int d = static_cast<int8_t>(static_cast<uint8_t>(pixels[i] - pixels[i - 1]));
        if (d >= 0 && d <= 7) {
            codes.push_back(static_cast<uint8_t>(d));
        } else if (d >= -7 && d < 0) {
            codes.push_back(static_cast<uint8_t>(16 + d));
        } else {
            // Code 8 announces a whole pixel, low half first. A step of -8 must come here as well,
            // since 16 - 8 would be this same code.
            codes.push_back(8);
            codes.push_back(pixels[i] & 0x0F);
            codes.push_back(pixels[i] >> 4);
        }
    }
    Bytes out = {pixels[0]};
    for (size_t i = 0; i < codes.size(); i += 2) {
        const uint8_t high = i + 1 < codes.size() ? codes[i + 1] : 0;
        out.push_back(static_cast<uint8_t>(codes[i] | (high << 4)));
    }
    // A line that would not shrink goes out raw, so a length equal to the pixel count marks it as
    // uncompressed.
    return out.size() < pixels.size() ? out : pixels;
}

std::vector<PeerByte> camera_reply(const Bytes& p) {
    TestCamera& cam = test_camera;
    // Line requests are two equal bytes without a checksum, so they must be recognised before the
    // length and checksum test.
    if (p.size() == 2 && p[0] == p[1] && p[0] >= 0x40) {
        const int line = p[0] - 0x40;
        const int first = cam.registers.count(0x32) ? cam.registers[0x32][0] : 0;
        const int width = cam.registers.count(0x33) ? cam.registers[0x33][0] : 192;
        Bytes pixels = cam.line_pixels ? cam.line_pixels(line, first, width)
                                       : Bytes(static_cast<size_t>(width), 0);
        return clean(line_reply(line, compress_line(pixels)));
    }
    if (p.size() < 6 || sum8(p, p.size() - 1) != p.back()) {
        // Silence, as for a packet the camera could not make out.
        return {};
    }
    const uint8_t command = p[3];
    if (p[0] == 0x02) {
        return clean(data_reply(query_data(command, p[1])));
    }
    if (command == 0x2E) {
        // A write changes only the top bit: status 05 written with 80 becomes 85 in hex.
        cam.status = static_cast<uint8_t>((cam.status & 0x7F) | (p[5] & 0x80));
    }
    cam.registers[command] = Bytes(p.begin() + 5, p.end() - 1);
    return clean({0x06});
}

// In the test process's own directory, which no other run shares.
std::string screen_dump_path(const std::string& name) {
    return (test_temp_directory() / (name + ".txt")).string();
}

std::string read_screen_dump(const std::string& name) {
    std::ifstream in(screen_dump_path(name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int count_packets(uint8_t kind, uint8_t command) {
    int n = 0;
    for (const SentPacket& s : test_camera.sent) {
        // The length test keeps the index in range and passes over two-byte packets.
        if (s.bytes.size() >= 6 && s.bytes[0] == kind && s.bytes[3] == command) {
            ++n;
        }
    }
    return n;
}

int count_line_requests() {
    int n = 0;
    for (const SentPacket& s : test_camera.sent) {
        if (s.bytes.size() == 2) {
            ++n;
        }
    }
    return n;
}

void peer_install() {
    reset_program_state();
    plat_use_fake_clock();
    // No keys: a test that expects an alert scripts the key that answers it.
    frontend_install(&headless_front_end);
    text_screen.bell_count = 0;
    // Must precede the open below, which then counts as the test's first.
    test_camera = TestCamera{};
    pending.clear();
    serial_install_device(&test_device);
    camera_link.actual_rate = RATE_9600;
    open_camera_port();
}

void peer_uninstall() {
    // Closed while the test device is still installed, so that peer_close sees it.
    close_camera_port();
    serial_install_device(nullptr);
    frontend_install(nullptr);
    plat_use_real_clock();
}
