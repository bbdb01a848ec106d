#include "camera/camera_steps.h"

#include "camera/camera_command.h"
#include "camera/camera_registers.h"
#include "camera/packet.h"
#include "camera/reply_readers.h"
#include "core/timing.h"

int16_t camera_peak_value = 0;
int16_t camera_peak_x = 0;
int16_t camera_peak_y = 0;

namespace {

constexpr uint8_t PEAK_SEARCH_START = 1;
constexpr uint8_t PEAK_RESULT_BYTES = 3;

bool step_limit_passed(uint32_t start_ticks) {
    return tick_count() - start_ticks > CAMERA_STEP_LIMIT_TICKS;
}

} // namespace

CameraError run_camera_step(uint16_t step_bit) {
    CameraError result = send_control_word_with_step(step_bit);
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    const uint32_t start = tick_count();
    do {
        if (step_limit_passed(start)) {
            return CAMERA_COMMAND_TIMEOUT;
        }
        result = camera_command(QUERY_STATUS);
    } while ((last_reply_byte & step_bit) != 0);
    return result;
}

CameraError find_peak_in_camera() {
    uint8_t start[1] = {PEAK_SEARCH_START};
    CameraError result = camera_command(SET_PEAK_SEARCH, start);
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    const uint32_t t0 = tick_count();
    do {
        if (step_limit_passed(t0)) {
            return CAMERA_COMMAND_TIMEOUT;
        }
        result = camera_command(QUERY_PEAK_SEARCH);
    } while (last_reply_byte != 0);
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    uint8_t peak[PEAK_RESULT_BYTES] = {PEAK_RESULT_BYTES, REG_PEAK_RESULT};
    result = camera_command(QUERY_REGISTER, peak);
    if (result == CAMERA_NO_ERROR) {
        camera_peak_value = peak[0];
        camera_peak_x = peak[1];
        camera_peak_y = peak[2];
    }
    return result;
}
