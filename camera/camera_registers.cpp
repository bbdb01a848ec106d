#include "camera/camera_registers.h"

#include "camera/camera_command.h"
#include "camera/packet.h"
#include "camera/reply_readers.h"

namespace {

// Sample values spanned by the A/D window at each gain (1x to 4x).
constexpr int ADC_RANGES[4] = {256, 128, 85, 64};
constexpr int ADC_FULL_RANGE = 256;
constexpr uint8_t ADC_WINDOW_BYTES = 2;

uint8_t low_byte(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }
uint8_t high_byte(uint16_t v) { return static_cast<uint8_t>(v >> 8); }

CameraError set_two_bytes(int type, uint16_t value) {
    uint8_t data[2] = {low_byte(value), high_byte(value)};
    return camera_command(type, data);
}

CameraError set_one_byte(int type, int value) {
    uint8_t data[1] = {static_cast<uint8_t>(value)};
    return camera_command(type, data);
}

} // namespace

uint16_t control_word(const ExposureRequest& exposure) {
    uint16_t word = CONTROL_LOW_ALWAYS | CONTROL_HIGH_ALWAYS;
    if (!exposure.half_frame) {
        word |= CONTROL_FULL_FRAME;
    }
    if (!exposure.dark_frame) {
        word |= CONTROL_NORMAL_EXPOSURE;
    }
    if (exposure.options.antiblooming == 1) {
        word |= CONTROL_ANTIBLOOMING;
    }
    return word;
}

CameraError send_control_word(const ExposureRequest& exposure) {
    return set_two_bytes(SET_CONTROL_WORD, control_word(exposure));
}

CameraError send_control_word_with_step(const ExposureRequest& exposure, uint16_t step_bit) {
    return set_two_bytes(SET_CONTROL_WORD,
                         static_cast<uint16_t>(control_word(exposure) + step_bit));
}

CameraError set_exposure_time(uint16_t hundredths) {
    return set_two_bytes(SET_EXPOSURE_TIME, hundredths);
}

AdcWindow adc_window_for(int16_t gain, int16_t baseline) {
    const int range = ADC_RANGES[gain >= 0 && gain <= 3 ? gain : 0];
    int b = baseline;
    if (b + range > ADC_FULL_RANGE) {
        b = ADC_FULL_RANGE - range;
    }
    return {static_cast<uint8_t>((b + range - 1) % ADC_FULL_RANGE), static_cast<uint8_t>(b)};
}

CameraError set_adc_window(const CameraOptions& options) {
    const AdcWindow window = adc_window_for(options.gain, options.baseline);
    uint8_t data[4] = {ADC_WINDOW_BYTES, REG_ADC_WINDOW, window.top, window.bottom};
    return camera_command(SET_REGISTER, data);
}

AdcReadBack read_adc_window() {
    uint8_t data[ADC_WINDOW_BYTES] = {ADC_WINDOW_BYTES, REG_ADC_WINDOW};
    const CameraError result = camera_command(QUERY_REGISTER, data);
    return {result, {data[0], data[1]}};
}

float adc_response(float cal_factor, const AdcReadBack& read) {
    const uint8_t top = read.window.top;
    const uint8_t bottom = read.window.bottom;
    if (read.error == CAMERA_NO_ERROR && top >= bottom) {
        return cal_factor * static_cast<float>(ADC_FULL_RANGE) /
               static_cast<float>(top - bottom + 1);
    }
    return cal_factor;
}

CameraError start_exposure(const ExposureRequest& exposure) {
    CameraError result = set_exposure_time(exposure.hundredths);
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    result = set_adc_window(exposure.options);
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    return send_control_word_with_step(exposure, STEP_START_EXPOSURE);
}

ExposureStatus exposure_finished() {
    const CameraError result = camera_command(QUERY_STATUS);
    return {result, (last_reply_byte & STATUS_EXPOSING) == 0 ? 1 : 0};
}

CameraError set_readout_window(int first_pixel, int width) {
    const CameraError result = set_one_byte(SET_READOUT_START, first_pixel);
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    return set_one_byte(SET_READOUT_WIDTH, width);
}
