#include "tracking/relay_pulse.h"

#include "camera/camera_registers.h"
#include "camera/relays.h"
#include "core/camera_options.h"
#include "core/settings.h"
#include "core/timing.h"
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

// Waits out the pulse's time, sleeping tick by tick; CAMERA_USER_ABORT once Esc has
// cancelled it.
CameraError wait_for_pulse(int hundredths) {
    const uint32_t start = tick_count();
    const uint32_t wait = static_cast<uint32_t>(hundredths) * 19 / 100 + 3;
    while (tick_count() - start <= wait) {
        if (cancel_on_escape()) {
            return CAMERA_USER_ABORT;
        }
        wait_ticks(1);
    }
    return CAMERA_NO_ERROR;
}

// Reads the relay register until it shows the relay open, for at most 18 ticks: the
// result of the last read, or -9 when the relay still reads closed.
CameraError wait_for_relay_open() {
    const uint32_t start = tick_count();
    for (;;) {
        const RegisterRead relays = query_relays();
        if (relays.error != CAMERA_NO_ERROR) {
            return relays.error;
        }
        if (!relay_reads_closed(relays.value)) {
            relay_closure_ended();
            return CAMERA_NO_ERROR;
        }
        if (tick_count() - start > RELAY_OPEN_LIMIT_TICKS) {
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
    wait_for_relay_open();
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
    r = wait_for_pulse(hundredths);
    if (r != CAMERA_NO_ERROR) {
        make_sure_relay_opens(true);
        return r;
    }
    r = wait_for_relay_open();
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
