// The serial line: one port at a time, 8 data bits, even parity, 1 stop bit. Received bytes
// go into a 256-byte ring that is filled asynchronously (by the tty's receive thread, or by
// a test's in-process peer), with the line errors collected as flags.
//
// The ring keeps the rule of a PC receive interrupt: a byte with a line error is not
// stored, and when a byte lands the head on the tail the 256 unread bytes are lost and only
// the overflow flag says so.
//
// A device that goes away under the driver (a USB adapter unplugged, the far end of a
// pseudo-terminal closed) is reported as a lost line; the port then stays open to its
// users, receives nothing and sends nothing, until it is opened again.
#pragma once

#include <cstddef>
#include <cstdint>

// Line error flags, accumulated until taken.
inline constexpr uint8_t LINE_RING_OVERFLOW = 0x01;
inline constexpr uint8_t LINE_OVERRUN = 0x02;
inline constexpr uint8_t LINE_PARITY_ERROR = 0x04;
inline constexpr uint8_t LINE_FRAMING_ERROR = 0x08;
inline constexpr uint8_t LINE_BYTE_ERRORS = LINE_OVERRUN | LINE_PARITY_ERROR | LINE_FRAMING_ERROR;

inline constexpr int SERIAL_RING_BYTES = 256;

// What the driver talks to: the host's tty, or a test's peer. The device delivers what it
// receives through serial_receive (from any thread), and a hang-up through
// serial_line_lost.
struct SerialDevice {
    const char* name = "";
    // Opens the device at the given rate; 0, or the system's error number of the failure.
    int (*open)(const char* path, int32_t baud) = nullptr;
    void (*close)() = nullptr;
    // Hands the bytes to the line; returns when all are accepted.
    void (*write)(const uint8_t* bytes, size_t count) = nullptr;
    // Waits up to timeout_us for received bytes. When absent the driver waits on the ring
    // itself (the device delivers from its own thread). A device driven by the fake clock
    // supplies this and lets the clock pass.
    void (*wait)(uint64_t timeout_us) = nullptr;
};

// The host's tty device (the default).
extern const SerialDevice tty_serial_device;

// Tests: use this device from now on (nullptr: the tty again). Closes an open port first.
void serial_install_device(const SerialDevice* device);

// Opens path at the rate (closing first when open); returns 0, or the system's error
// number when the device cannot be opened, and the port then stays closed. The ring and
// the flags start empty.
int serial_open(const char* path, int32_t baud);
void serial_close();
bool serial_is_open();
// True when the open port's device has gone away since it was opened.
bool serial_lost();

// Sends the bytes in order (nothing when the port is closed).
void serial_write(const uint8_t* bytes, size_t count);

// The ring, read by one thread of the program.
bool serial_rx_available();
// The next byte, removed; 0 when the ring is empty.
uint8_t serial_rx_read();
// Empties the ring and clears the flags, in one step against the receiver.
void serial_rx_clear();
// Returns the flags and clears them.
uint8_t serial_take_line_flags();

// The most bytes a reader may wait for at once: half the ring, so that what is waiting when
// it wakes is read well before the ring could overflow.
inline constexpr size_t SERIAL_WAIT_MAX_BYTES = SERIAL_RING_BYTES / 2;

// A reply that tells its own length: a header byte, a length byte n, then n bytes and
// trailer_bytes more (a checksum, say).
struct SerialFrame {
    uint8_t header = 0;
    uint8_t trailer_bytes = 0;
};

// Returns when count bytes are waiting (1 to SERIAL_WAIT_MAX_BYTES; more count as the most)
// or after about timeout_us, whichever is first: the reader says how much of a reply it
// needs next, and the receiving side wakes it once that has come, rather than at every
// byte. A reader waiting for a frame (count then being at least its header, length and
// trailer) is woken once the whole frame has come, as its length byte tells, or as soon as
// the first byte waiting is not the frame's header. A receiver that knows the rest to be
// only moments away may wake it sooner (serial_rx_rest_coming), and it then waits again for
// the rest. While it waits on the host's clock the front end is given a look every 20 ms. A device
// with a wait of its own (driven by the fake clock), and the fake clock, return as soon as one byte
// is waiting, and wait at most a few milliseconds at a time.
void serial_wait_rx(uint64_t timeout_us, size_t count = 1, const SerialFrame* frame = nullptr);

// Bytes that went through the line since the program started (both directions), for the
// throughput figures.
struct SerialCounters {
    uint64_t bytes_sent = 0;
    uint64_t bytes_received = 0;
};
SerialCounters serial_counters();

// The receiving side's entry, the part a receive interrupt plays: one byte with its line
// error bits (LINE_BYTE_ERRORS). Safe from any thread. The reader is woken when the bytes
// it waits for are all there.
void serial_receive(uint8_t byte, uint8_t errors);
// The same for a run of bytes without errors.
void serial_receive_bytes(const uint8_t* bytes, size_t count);
// How many more bytes the waiting reader needs (0 when it waits for none): a receiver that
// can let them come in whole reads most of them in one piece.
size_t serial_rx_missing();
// The same, but with only a frame's header waiting, as many as the last frame's length
// byte said when that is more: a receiver that lets them gather wakes once for a reply of
// the length the last one had, rather than again for its length byte.
size_t serial_rx_likely_missing();
// The rest of what the reader waits for is only moments away: it is woken now, so that it
// is running again when the rest comes (a thread that slept long takes a while to wake).
void serial_rx_rest_coming();
// Line errors seen without a byte to go with them (an overrun the driver counted).
void serial_add_line_flags(uint8_t errors);
// The device hung up: nothing more will arrive on it. Safe from any thread.
void serial_line_lost();
