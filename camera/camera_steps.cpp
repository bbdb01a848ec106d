#include "camera/camera_steps.h"

#include "camera/camera_command.h"
#include "camera/camera_registers.h"
#include "camera/packet.h"
#include "camera/reply_readers.h"
#include "core/timing.h"

namespace {

constexpr uint8_t PEAK_SEARCH_START = 1;
constexpr uint8_t PEAK_RESULT_BYTES = 3;

constexpr uint8_t ANY_BIT = 0xFF;

// Queries with the packet type while the reply has a bit of busy_mask set; -9 once the
// limit has passed, else the result of the last query (which may have failed: a failed
// query leaves the last reply byte as it was, and the wait goes on).
CameraError wait_while_busy(int query_type, uint8_t busy_mask) {
    const uint32_t start = tick_count();
    CameraError result = CAMERA_NO_ERROR;
    do {
        if (tick_count() - start > CAMERA_STEP_LIMIT_TICKS) {
            return CAMERA_COMMAND_TIMEOUT;
        }
        result = camera_command(query_type);
    } while ((last_reply_byte & busy_mask) != 0);
    return result;
}

} // namespace

CameraError run_camera_step(const ExposureRequest& exposure, uint16_t step_bit) {
    CameraError result = send_control_word_with_step(exposure, step_bit);
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    return wait_while_busy(QUERY_STATUS, static_cast<uint8_t>(step_bit));
}

PeakResult find_peak_in_camera() {
    uint8_t start[1] = {PEAK_SEARCH_START};
    CameraError result = camera_command(SET_PEAK_SEARCH, start);
    if (result != CAMERA_NO_ERROR) {
        return {result, {}};
    }
    result = wait_while_busy(QUERY_PEAK_SEARCH, ANY_BIT);
    if (result != CAMERA_NO_ERROR) {
        return {result, {}};
    }
    uint8_t peak[PEAK_RESULT_BYTES] = {PEAK_RESULT_BYTES, REG_PEAK_RESULT};
    result = camera_command(QUERY_REGISTER, peak);
    if (result != CAMERA_NO_ERROR) {
        return {result, {}};
    }
    return {result, {.value = peak[0], .x = peak[1], .line = peak[2]}};
}
