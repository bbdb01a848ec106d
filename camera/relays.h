// The camera's telescope relays and its lost-star signal: closing a relay for the time in the
// exposure-time register, starting the signal, cancelling either, and reading their state.
// A closure the program has started and not yet seen end is remembered, so that the program
// can open the relay before it lets go of the camera.
#pragma once

#include "camera/camera_error.h"
#include "camera/camera_requests.h"

#include <cstdint>

// Relay register (0x2F): written, bit 2 closes the relay of bits 0-1 (0 X+, 1 X-, 2 Y+,
// 3 Y-) for the exposure time, with bit 6 the antiblooming option; read, bit 2 is set while
// a relay is closed.
inline constexpr uint8_t RELAY_BASE = 0x04;
inline constexpr uint8_t RELAY_CLOSED = 0x04;
inline constexpr uint8_t RELAY_ANTIBLOOMING = 0x40;
// Peak search register (0x3A) values beyond the search itself.
inline constexpr uint8_t PEAK_LOST_STAR_SIGNAL = 5; // the signal, for the exposure time
inline constexpr uint8_t PEAK_CANCEL = 6;           // ends a relay closure or the signal

// Closes the relay for the time in the exposure-time register, which holds the closure's
// hundredths. The closure is never started twice: when its acknowledge is lost, the relay is
// read before the command is sent again, and a relay that reads closed (or that may have run
// its time already) is not closed again.
CameraError close_relay(const RelayClosure& closure);
// The lost-star signal for the time in the exposure-time register, likewise.
CameraError start_lost_star_signal(int hundredths);
CameraError cancel_relay_closure();
RegisterRead query_relays();
// The peak search register: 0 once a signal or a search has ended.
RegisterRead query_peak_register();
// The relay register's value shows a relay closed.
bool relay_reads_closed(uint8_t relay_register);

// A closure or signal was started and has not been seen to end (open, or cancelled).
bool relay_closure_pending();
// Marks the closure as ended (the caller has seen the relay open).
void relay_closure_ended();
// When a closure may still be running, sends the cancel (one exchange of up to four tries,
// without the link recovery): used on the way out, whatever ends the program.
void release_relays();
