#include "platform/serial.h"

#include "platform/clock.h"
#include "platform/frontend.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// The receiver writes head, the ring and the flags; the reader writes tail and clears the
// flags. Storing a byte and clearing the ring both hold the lock, so neither sees the other
// half done; the reader's tests of head against tail need no lock, since each index has a
// single writer. The reader takes a byte without the lock, so when the receiver laps it
// (the overflow the flag records) both touch the same slot at once: the slots are atomic
// for that, and the byte read is then either the old one or the new, both lost anyway.
struct SerialLine {
    const SerialDevice* device = &tty_serial_device;
    bool open = false;
    std::atomic<bool> lost{false};
    std::atomic<uint16_t> rx_head{0};
    std::atomic<uint16_t> rx_tail{0};
    std::atomic<uint8_t> line_flags{0};
    std::atomic<uint8_t> rx_ring[SERIAL_RING_BYTES] = {};
    std::mutex lock;
    std::condition_variable arrived;
    std::atomic<uint64_t> bytes_sent{0};
    std::atomic<uint64_t> bytes_received{0};
};

SerialLine line;

constexpr uint16_t next_index(uint16_t i) {
    return static_cast<uint16_t>((i + 1) % SERIAL_RING_BYTES);
}

// Stores one good byte; the caller holds the lock. Whether the byte laps the reader is
// judged before the head moves: after it, a reader that has just caught up with the old
// head would make the ring look overrun.
void store_byte(uint8_t byte) {
    const uint16_t head = line.rx_head.load(std::memory_order_relaxed);
    const uint16_t next = next_index(head);
    const bool laps_reader = next == line.rx_tail.load(std::memory_order_acquire);
    line.rx_ring[head].store(byte, std::memory_order_relaxed);
    line.rx_head.store(next, std::memory_order_release);
    if (laps_reader) {
        line.line_flags.fetch_or(LINE_RING_OVERFLOW);
    }
}

// The front end is given a look now and then while the program waits on the line, so that
// the screen stays current and Ctrl-Break is seen.
constexpr auto FRONT_END_PUMP_INTERVAL = std::chrono::milliseconds(20);
// The longest single wait on the ring, so that a time-out is noticed promptly.
constexpr uint64_t RING_WAIT_SLICE_US = 2000;

} // namespace

void serial_install_device(const SerialDevice* device) {
    serial_close();
    line.device = device != nullptr ? device : &tty_serial_device;
}

int serial_open(const char* path, int32_t baud) {
    serial_close();
    serial_rx_clear();
    line.lost = false;
    const int error = line.device->open(path, baud);
    if (error != 0) {
        return error;
    }
    line.open = true;
    return 0;
}

void serial_close() {
    if (line.open) {
        line.device->close();
        line.open = false;
    }
}

bool serial_is_open() { return line.open; }

bool serial_lost() { return line.open && line.lost; }

void serial_write(const uint8_t* bytes, size_t count) {
    if (line.open && !line.lost && count > 0) {
        line.bytes_sent += count;
        line.device->write(bytes, count);
    }
}

bool serial_rx_available() {
    return line.rx_head.load(std::memory_order_acquire) !=
           line.rx_tail.load(std::memory_order_relaxed);
}

uint8_t serial_rx_read() {
    const uint16_t tail = line.rx_tail.load(std::memory_order_relaxed);
    if (line.rx_head.load(std::memory_order_acquire) == tail) {
        return 0;
    }
    const uint8_t byte = line.rx_ring[tail].load(std::memory_order_relaxed);
    line.rx_tail.store(next_index(tail), std::memory_order_release);
    return byte;
}

void serial_rx_clear() {
    std::lock_guard<std::mutex> guard(line.lock);
    line.rx_head.store(0);
    line.rx_tail.store(0);
    line.line_flags.store(0);
}

uint8_t serial_take_line_flags() { return line.line_flags.exchange(0); }

void serial_wait_rx(uint64_t timeout_us) {
    if (serial_rx_available()) {
        return;
    }
    if (line.device->wait != nullptr && line.open) {
        line.device->wait(timeout_us);
        return;
    }
    if (plat_fake_clock_active()) {
        // Nothing can arrive on a closed line; the time passes all the same.
        plat_sleep_us(timeout_us);
        return;
    }
    static auto last_pump = std::chrono::steady_clock::now();
    const uint64_t slice_us = timeout_us < RING_WAIT_SLICE_US ? timeout_us : RING_WAIT_SLICE_US;
    {
        std::unique_lock<std::mutex> guard(line.lock);
        line.arrived.wait_for(guard, std::chrono::microseconds(slice_us),
                              [] { return serial_rx_available(); });
    }
    const auto now = std::chrono::steady_clock::now();
    if (!serial_rx_available() && now - last_pump >= FRONT_END_PUMP_INTERVAL) {
        last_pump = now;
        frontend_pump(0, false);
    }
}

void serial_receive(uint8_t byte, uint8_t errors) {
    errors &= LINE_BYTE_ERRORS;
    ++line.bytes_received;
    {
        std::lock_guard<std::mutex> guard(line.lock);
        line.line_flags.fetch_or(errors);
        if (errors == 0) {
            store_byte(byte);
        }
    }
    line.arrived.notify_one();
}

void serial_receive_bytes(const uint8_t* bytes, size_t count) {
    if (count == 0) {
        return;
    }
    line.bytes_received += count;
    {
        std::lock_guard<std::mutex> guard(line.lock);
        for (size_t i = 0; i < count; ++i) {
            store_byte(bytes[i]);
        }
    }
    line.arrived.notify_one();
}

SerialCounters serial_counters() { return {line.bytes_sent.load(), line.bytes_received.load()}; }

void serial_add_line_flags(uint8_t errors) { line.line_flags.fetch_or(errors & LINE_BYTE_ERRORS); }

void serial_line_lost() {
    line.lost = true;
    line.arrived.notify_one();
}
