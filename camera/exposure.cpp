#include "camera/exposure.h"

#include "camera/camera_host.h"
#include "camera/camera_registers.h"
#include "camera/camera_steps.h"
#include "core/timing.h"
#include "platform/clock.h"

#include <cstdio>

namespace {

// The exposure is counted at 19 ticks a second.
constexpr int32_t COUNTDOWN_TICKS_PER_SECOND = 19;
// The pause between two looks at the clock and the keyboard while the exposure runs.
constexpr uint64_t COUNTDOWN_POLL_US = 10000;
constexpr int COUNTDOWN_X = 14;
constexpr int COUNTDOWN_Y = 2;

// Counts down to end_ticks, then asks the camera until it reports the exposure finished;
// the first of Esc, a failed query, ready and lateness ends the wait.
CameraError wait_for_exposure(uint32_t end_ticks, bool counting_down) {
    long shown = -1;
    for (;;) {
        const int32_t to_go = static_cast<int32_t>(end_ticks - tick_count());
        const long remaining = to_go > 0 ? to_go / COUNTDOWN_TICKS_PER_SECOND : 0;
        if (counting_down && remaining != shown) {
            char text[16];
            std::snprintf(text, sizeof text, "%2ld:%02ld", remaining / 60, remaining % 60);
            camera_progress_print(text, COUNTDOWN_X, COUNTDOWN_Y);
            shown = remaining;
        }
        const bool esc = escape_pending() != 0;
        ExposureStatus status;
        if (remaining == 0) {
            status = exposure_finished();
        }
        const bool late = static_cast<int32_t>(tick_count() - end_ticks) > EXPOSURE_LATE_TICKS;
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
        if (remaining > 0) {
            plat_sleep_us(COUNTDOWN_POLL_US);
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
    if (exposure.started != nullptr) {
        exposure.started(exposure.started_context);
    }
    const uint32_t start = tick_count();
    const uint32_t end = start + static_cast<uint32_t>(t) * COUNTDOWN_TICKS_PER_SECOND / 100;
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
    result = wait_for_exposure(end, counting_down);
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
