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
// Returns when a byte is waiting or after about timeout_us, whichever is first.
void serial_wait_rx(uint64_t timeout_us);

// Bytes that went through the line since the program started (both directions), for the
// throughput figures.
struct SerialCounters {
    uint64_t bytes_sent = 0;
    uint64_t bytes_received = 0;
};
SerialCounters serial_counters();

// The receiving side's entry, the part a receive interrupt plays: one byte with its line
// error bits (LINE_BYTE_ERRORS). Safe from any thread.
void serial_receive(uint8_t byte, uint8_t errors);
// The same for a run of bytes without errors, with one wake-up of the reader.
void serial_receive_bytes(const uint8_t* bytes, size_t count);
// Line errors seen without a byte to go with them (an overrun the driver counted).
void serial_add_line_flags(uint8_t errors);
// The device hung up: nothing more will arrive on it. Safe from any thread.
void serial_line_lost();
