#include "platform/serial.h"

#include "platform/clock.h"
#include "platform/frontend.h"

#include <algorithm>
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
//
// A waiting reader says what it waits for (ReaderWait), under the lock, and takes it back
// when its wait ends; the receiver, holding the lock as it stores, wakes it only once that
// has come, so that a reply wakes its reader once or twice rather than once a byte.
struct ReaderWait {
    uint16_t count = 0; // 0: the reader does not wait
    bool framed = false;
    SerialFrame frame = {};
    bool rest_coming = false; // the receiver wakes it early
};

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
    ReaderWait reader; // guarded by the lock
    // The length of the last frame a reader waited for, as its length byte said: the next
    // is likely as long (a download's lines). Guarded by the lock.
    uint16_t last_frame_bytes = 0;
    std::atomic<uint64_t> bytes_sent{0};
    std::atomic<uint64_t> bytes_received{0};
};

SerialLine line;

constexpr uint16_t next_index(uint16_t i) {
    return static_cast<uint16_t>((i + 1) % SERIAL_RING_BYTES);
}

uint16_t waiting_bytes() {
    const uint16_t head = line.rx_head.load(std::memory_order_acquire);
    const uint16_t tail = line.rx_tail.load(std::memory_order_relaxed);
    return static_cast<uint16_t>((head + SERIAL_RING_BYTES - tail) % SERIAL_RING_BYTES);
}

uint8_t waiting_byte(uint16_t offset) {
    const uint16_t tail = line.rx_tail.load(std::memory_order_relaxed);
    return line.rx_ring[(tail + offset) % SERIAL_RING_BYTES].load(std::memory_order_relaxed);
}

// How many bytes the waiting reader needs in all, counted from the first one waiting: its
// count, or what the frame's length byte says once it has come; 1 when the first byte is
// not the frame's header, so that the reader looks for the start itself. 0 when it does
// not wait. The caller holds the lock.
uint16_t reader_needs() {
    const ReaderWait& wait = line.reader;
    const uint16_t have = waiting_bytes();
    if (wait.count == 0 || !wait.framed || have == 0) {
        return wait.count;
    }
    if (waiting_byte(0) != wait.frame.header) {
        return 1;
    }
    if (have < 2) {
        return wait.count;
    }
    const int whole = 2 + waiting_byte(1) + wait.frame.trailer_bytes;
    return static_cast<uint16_t>(std::clamp<int>(whole, wait.count, SERIAL_WAIT_MAX_BYTES));
}

// Keeps the length of the frame the reader waits for once its length byte has come; the
// caller holds the lock.
void note_frame_length() {
    const ReaderWait& wait = line.reader;
    if (wait.framed && waiting_bytes() >= 2 && waiting_byte(0) == wait.frame.header) {
        line.last_frame_bytes = reader_needs();
    }
}

// Whether the reader waits and is to be woken; the caller holds the lock.
bool reader_to_wake() {
    const uint16_t needs = reader_needs();
    return needs != 0 && (waiting_bytes() >= needs || line.reader.rest_coming);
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
// The longest single wait of a device driven by the fake clock, as the reply readers used
// to wait, so that the time a test's camera takes passes in the same steps.
constexpr uint64_t DEVICE_WAIT_SLICE_US = 2000;

// Waits on the host's clock until the reader is to be woken, the line is lost or the time
// is up, with a look at the front end whenever one is due.
void wait_on_ring(uint64_t timeout_us, const ReaderWait& wait) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout_us);
    // The time the camera takes to answer is the program's to show the screen in.
    bool shown = false;
    for (;;) {
        const auto pump_due = frontend_last_pump() + FRONT_END_PUMP_INTERVAL;
        bool done = false;
        {
            std::unique_lock<std::mutex> guard(line.lock);
            line.reader = wait;
            if (!shown && !line.lost && !reader_to_wake()) {
                guard.unlock();
                frontend_present_when_due();
                shown = true;
                guard.lock();
            }
            done = line.arrived.wait_until(guard, std::min(end, pump_due),
                                           [] { return line.lost.load() || reader_to_wake(); });
            line.reader = {};
        }
        const auto now = std::chrono::steady_clock::now();
        if (done || now >= end) {
            return;
        }
        if (now >= pump_due) {
            frontend_pump(0, false);
            frontend_present_when_due();
        }
    }
}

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

void serial_wait_rx(uint64_t timeout_us, size_t count, const SerialFrame* frame) {
    const uint64_t slice_us = std::min(timeout_us, DEVICE_WAIT_SLICE_US);
    if (line.device->wait != nullptr && line.open) {
        if (!serial_rx_available()) {
            line.device->wait(slice_us);
        }
        return;
    }
    if (plat_fake_clock_active()) {
        if (!serial_rx_available()) {
            // Nothing can arrive on a closed line; the time passes all the same.
            plat_sleep_us(slice_us);
        }
        return;
    }
    ReaderWait wait;
    wait.count = static_cast<uint16_t>(std::clamp<size_t>(count, 1, SERIAL_WAIT_MAX_BYTES));
    if (frame != nullptr) {
        wait.framed = true;
        wait.frame = *frame;
    }
    wait_on_ring(timeout_us, wait);
}

void serial_receive(uint8_t byte, uint8_t errors) {
    errors &= LINE_BYTE_ERRORS;
    ++line.bytes_received;
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(line.lock);
        line.line_flags.fetch_or(errors);
        if (errors == 0) {
            store_byte(byte);
        }
        note_frame_length();
        wake = reader_to_wake();
    }
    if (wake) {
        line.arrived.notify_one();
    }
}

void serial_receive_bytes(const uint8_t* bytes, size_t count) {
    if (count == 0) {
        return;
    }
    line.bytes_received += count;
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(line.lock);
        for (size_t i = 0; i < count; ++i) {
            store_byte(bytes[i]);
        }
        note_frame_length();
        wake = reader_to_wake();
    }
    if (wake) {
        line.arrived.notify_one();
    }
}

void serial_rx_rest_coming() {
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(line.lock);
        if (line.reader.count != 0) {
            line.reader.rest_coming = true;
            wake = true;
        }
    }
    if (wake) {
        line.arrived.notify_one();
    }
}

size_t serial_rx_missing() {
    std::lock_guard<std::mutex> guard(line.lock);
    const uint16_t needs = reader_needs();
    const uint16_t have = waiting_bytes();
    return needs > have ? needs - have : 0;
}

size_t serial_rx_likely_missing() {
    std::lock_guard<std::mutex> guard(line.lock);
    const ReaderWait& wait = line.reader;
    uint16_t needs = reader_needs();
    const uint16_t have = waiting_bytes();
    if (wait.framed && have == 1 && waiting_byte(0) == wait.frame.header) {
        needs = std::max(needs, line.last_frame_bytes);
    }
    return needs > have ? needs - have : 0;
}

SerialCounters serial_counters() { return {line.bytes_sent.load(), line.bytes_received.load()}; }

void serial_add_line_flags(uint8_t errors) { line.line_flags.fetch_or(errors & LINE_BYTE_ERRORS); }

void serial_line_lost() {
    {
        std::lock_guard<std::mutex> guard(line.lock);
        line.lost = true;
    }
    line.arrived.notify_one();
}
