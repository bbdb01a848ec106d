#include "core/camera_options.h"

namespace {

// Room above the baseline that the A/D window of each gain takes.
constexpr int32_t GAIN_HEADROOM[] = {256, 128, 85, 64};
constexpr int32_t ADC_LEVELS = 256;

} // namespace

CameraOptions camera_options = CAMERA_OPTIONS_DEFAULTS;

void reset_camera_options() { camera_options = CAMERA_OPTIONS_DEFAULTS; }

int16_t gain_limited_baseline(int32_t typed, int16_t gain) {
    const int32_t headroom = GAIN_HEADROOM[gain >= 0 && gain <= 3 ? gain : 0];
    return static_cast<int16_t>(typed + headroom > ADC_LEVELS ? ADC_LEVELS - headroom : typed);
}
