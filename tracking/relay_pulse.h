// Closing the telescope relays: one timed pulse on a relay (or the lost-star signal), and
// the corrections of a guide cycle on both axes.
#pragma once

#include "camera/camera_error.h"
#include "camera/camera_requests.h"
#include "core/track_box.h"

#include <cstdint>

// After its time, a relay must read open within this many ticks.
inline constexpr uint32_t RELAY_OPEN_LIMIT_TICKS = 18;
// The lost-star signal sounds for 2 seconds.
inline constexpr int LOST_STAR_SIGNAL_HUNDREDTHS = 200;

// Closes the relay (or runs the lost-star signal, relay 4) for the pulse's time and waits
// until it is open again; a time of 0 or less, or a relay beyond the signal, sends nothing.
// Esc during the pulse opens the relay and gives -1 (the key stays waiting); -9 when the
// relay does not read open in time. The relay is open again whenever this returns, as far as
// the camera can be told.
CameraError pulse_relay(const RelayClosure& pulse);
// A correction's time with Settings.Dead_time added (a time of 0 or less stays as it is).
int with_dead_time(int hundredths);

// The relay that corrects a mean error on an axis: the minus relay for a mean of 0 or
// more, the plus relay otherwise, swapped by the Reverse polarity.
RelayIndex correction_relay(bool y_axis, double mean, int16_t polarity);
// A correction time in seconds to the nearest hundredth.
int correction_hundredths(double seconds);

// The X pulse, then the Y pulse, of this cycle's corrections; an axis that is Inactive, or
// a cycle without a star, sends nothing. The first error ends it.
CameraError apply_corrections();
