#include "tracking/relay_pulse.h"

#include "camera/camera_registers.h"
#include "camera/relays.h"
#include "core/camera_options.h"
#include "core/settings.h"
#include "core/timing.h"
#include "platform/clock.h"
#include "tracking/scan_status.h"

namespace {

// Esc during the pulse: cancel it in the camera. True when the camera confirms.
bool cancel_on_escape() {
    if (escape_pending() == 0) {
        return false;
    }
    if (cancel_relay_closure() != CAMERA_NO_ERROR) {
        return false;
    }
    const RegisterRead peak = query_peak_register();
    return peak.error == CAMERA_NO_ERROR && peak.value == 0;
}

// The pulse's wait as the time-out counts it: 19 ticks a second (the clock gives 18.2) and
// a margin.
constexpr uint32_t PULSE_TICKS_PER_SECOND = 19;
constexpr uint32_t PULSE_MARGIN_TICKS = 3;

uint32_t pulse_wait_ticks(int hundredths) {
    return static_cast<uint32_t>(hundredths) * PULSE_TICKS_PER_SECOND / 100 + PULSE_MARGIN_TICKS;
}

// Waits until over_us, when the camera's time for the pulse is over, looking at the
// keyboard tick by tick; CAMERA_USER_ABORT once Esc has cancelled the pulse.
CameraError wait_for_pulse(uint64_t over_us) {
    while (plat_now_us() < over_us) {
        if (cancel_on_escape()) {
            return CAMERA_USER_ABORT;
        }
        sleep_to_next_tick_or(over_us);
    }
    return CAMERA_NO_ERROR;
}

// Reads the relay register until it shows the relay open, until more than limit ticks
// have passed since the tick from: the result of the last read, or -9 when the relay still
// reads closed.
CameraError wait_for_relay_open(uint32_t from, uint32_t limit) {
    for (;;) {
        const RegisterRead relays = query_relays();
        if (relays.error != CAMERA_NO_ERROR) {
            return relays.error;
        }
        if (!relay_reads_closed(relays.value)) {
            relay_closure_ended();
            return CAMERA_NO_ERROR;
        }
        if (tick_count() - from > limit) {
            return CAMERA_COMMAND_TIMEOUT;
        }
    }
}

// After a pulse that did not end normally: cancel it (unless that is done), then see the
// relay open, so that no relay stays closed behind the caller's back.
void make_sure_relay_opens(bool cancelled) {
    if (!cancelled) {
        release_relays();
        if (relay_closure_pending()) {
            return; // the camera does not answer; it opens the relay at the end of its time
        }
    }
    wait_for_relay_open(tick_count(), RELAY_OPEN_LIMIT_TICKS);
}

CameraError start_pulse(const RelayClosure& pulse) {
    return pulse.relay == LostStarSignal ? start_lost_star_signal(pulse.hundredths)
                                         : close_relay(pulse);
}

} // namespace

int with_dead_time(int hundredths) {
    return hundredths > 0 && settings.Dead_time > 0 ? hundredths + settings.Dead_time / 10
                                                    : hundredths;
}

CameraError pulse_relay(const RelayClosure& pulse) {
    const int hundredths = pulse.hundredths;
    if (hundredths <= 0 || pulse.relay < RelayXPlus || pulse.relay > LostStarSignal) {
        return CAMERA_NO_ERROR;
    }
    CameraError r = set_exposure_time(static_cast<uint16_t>(hundredths));
    if (r != CAMERA_NO_ERROR) {
        return r;
    }
    r = start_pulse(pulse);
    if (r != CAMERA_NO_ERROR) {
        make_sure_relay_opens(false);
        return r;
    }
    // The relay is first read when the camera's time is over; it must read open by the
    // end of a wait of pulse_wait_ticks and RELAY_OPEN_LIMIT_TICKS more.
    const uint32_t started = tick_count();
    r = wait_for_pulse(camera_time_over_us(plat_now_us(), static_cast<uint32_t>(hundredths)));
    if (r != CAMERA_NO_ERROR) {
        make_sure_relay_opens(true);
        return r;
    }
    r = wait_for_relay_open(started, pulse_wait_ticks(hundredths) + 1 + RELAY_OPEN_LIMIT_TICKS);
    if (r != CAMERA_NO_ERROR) {
        make_sure_relay_opens(false);
    }
    if (escape_pending() != 0) {
        r = CAMERA_USER_ABORT;
    }
    return r;
}

RelayIndex correction_relay(bool y_axis, double mean, int16_t polarity) {
    const bool minus = (mean >= 0.0) != (polarity == POLARITY_REVERSE);
    if (y_axis) {
        return minus ? RelayYMinus : RelayYPlus;
    }
    return minus ? RelayXMinus : RelayXPlus;
}

int correction_hundredths(double seconds) { return static_cast<int>(seconds * 100.0 + 0.5); }

CameraError apply_corrections() {
    const TrackState& t = track_state;
    if (settings.Mode == TRACK_MODE_SCANNING) {
        show_scan_step(SCAN_STEP_CORRECTIONS);
    }
    CameraError r = CAMERA_NO_ERROR;
    if (settings.X_Dir != POLARITY_INACTIVE && t.star_x >= 0.0) {
        r = pulse_relay({.relay = correction_relay(false, t.mean_x, settings.X_Dir),
                         .hundredths = with_dead_time(correction_hundredths(t.corr_x)),
                         .antiblooming = camera_options.antiblooming != 0});
        if (r != CAMERA_NO_ERROR) {
            return r;
        }
    }
    if (settings.Y_Dir != POLARITY_INACTIVE && t.star_x >= 0.0) {
        r = pulse_relay({.relay = correction_relay(true, t.mean_y, settings.Y_Dir),
                         .hundredths = with_dead_time(correction_hundredths(t.corr_y)),
                         .antiblooming = camera_options.antiblooming != 0});
    }
    return r;
}
