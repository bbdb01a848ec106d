#include "camera/exposure.h"

#include "camera/camera_host.h"
#include "camera/camera_registers.h"
#include "camera/camera_steps.h"
#include "core/timing.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

#include <algorithm>
#include <cstdio>

namespace {

// The exposure's time-out is counted at 19 ticks a second (the clock gives 18.2): the
// camera must say it is ready within EXPOSURE_LATE_TICKS of that count's end.
constexpr int32_t TIME_OUT_TICKS_PER_SECOND = 19;
constexpr uint64_t US_PER_SECOND = 1000000;
constexpr int COUNTDOWN_X = 14;
constexpr int COUNTDOWN_Y = 2;

// Counts down the seconds to over_us, when the camera's exposure time is over, then asks
// the camera until it reports the exposure finished; the first of Esc, a failed query,
// ready and lateness (more than EXPOSURE_LATE_TICKS after time_out_ticks) ends the wait.
CameraError wait_for_exposure(uint64_t over_us, uint32_t time_out_ticks, bool counting_down) {
    long shown = -1;
    for (;;) {
        const uint64_t now_us = plat_now_us();
        const uint64_t left_us = over_us > now_us ? over_us - now_us : 0;
        const auto remaining = static_cast<long>(left_us / US_PER_SECOND);
        if (counting_down && remaining != shown) {
            char text[16];
            std::snprintf(text, sizeof text, "%2ld:%02ld", remaining / 60, remaining % 60);
            camera_progress_print(text, COUNTDOWN_X, COUNTDOWN_Y);
            shown = remaining;
        }
        const bool esc = escape_pending() != 0;
        ExposureStatus status;
        if (left_us == 0) {
            status = exposure_finished();
        }
        const bool late = static_cast<int32_t>(tick_count() - time_out_ticks) > EXPOSURE_LATE_TICKS;
        if (esc) {
            return CAMERA_USER_ABORT;
        }
        if (status.error != CAMERA_NO_ERROR) {
            return status.error;
        }
        if (late) {
            return CAMERA_EXPOSURE_TIME_OUT;
        }
        if (status.ready == 1) {
            return CAMERA_NO_ERROR;
        }
        if (left_us > 0) {
            // Nothing is to be done before the time shown changes or is over, or a key
            // comes.
            const uint64_t change_us = over_us - static_cast<uint64_t>(remaining) * US_PER_SECOND;
            kbd_sleep_us(std::max<uint64_t>(change_us - now_us, 1));
        }
    }
}

CameraError run_processing_steps(const ExposureRequest& exposure) {
    CameraError result = CAMERA_NO_ERROR;
    if (exposure.options.dark_subtract == 1) {
        result = run_camera_step(exposure, STEP_DARK_SUBTRACT);
    }
    if (result == CAMERA_NO_ERROR && exposure.low_resolution) {
        result = run_camera_step(exposure, STEP_LOW_RESOLUTION);
    }
    return result;
}

} // namespace

CameraError take_exposure(const ExposureRequest& exposure) {
    const uint16_t t = exposure.hundredths;
    CameraError result = start_exposure(exposure);
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    const uint64_t over_us = camera_time_over_us(plat_now_us(), t);
    const uint32_t time_out =
        tick_count() + static_cast<uint32_t>(t) * TIME_OUT_TICKS_PER_SECOND / 100;
    if (exposure.started != nullptr) {
        exposure.started(exposure.started_context);
    }
    bool counting_down = false;
    if (exposure.show_progress) {
        camera_status("Taking exposure...");
        if (t >= COUNTDOWN_MIN_HUNDREDTHS) {
            char text[80];
            std::snprintf(text, sizeof text,
                          "Starting a %1.2f second exposure.\nTime left: ", t / 100.0);
            camera_progress_open(text);
            counting_down = true;
        }
    }
    result = wait_for_exposure(over_us, time_out, counting_down);
    camera_progress_close(0);
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    if (exposure.show_progress) {
        camera_status("Processing image...");
    }
    result = run_processing_steps(exposure);
    if (exposure.show_progress) {
        camera_status("Processing complete.");
    }
    return result;
}

void take_dark_frame(ExposureRequest exposure) {
    exposure.dark_frame = true;
    const CameraError result = take_exposure(exposure);
    if (result != CAMERA_NO_ERROR) {
        show_camera_error(result);
    }
}
