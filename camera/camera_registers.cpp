#include "camera/camera_registers.h"

#include "camera/camera_command.h"
#include "camera/camera_options.h"
#include "camera/packet.h"
#include "camera/reply_readers.h"
#include "core/app.h"
#include "core/data_buffer.h"
#include "core/focus_state.h"
#include "core/settings.h"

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

uint16_t control_word() {
    uint16_t word = CONTROL_LOW_ALWAYS | CONTROL_HIGH_ALWAYS;
    if (!(app.focus_active != 0 && settings.Focus_frame_mode == FRAME_HALF)) {
        word |= CONTROL_FULL_FRAME;
    }
    if (camera_dark_frame == 0) {
        word |= CONTROL_NORMAL_EXPOSURE;
    }
    if (camera_antiblooming == 1) {
        word |= CONTROL_ANTIBLOOMING;
    }
    return word;
}

CameraError send_control_word() { return set_two_bytes(SET_CONTROL_WORD, control_word()); }

CameraError send_control_word_with_step(uint16_t step_bit) {
    return set_two_bytes(SET_CONTROL_WORD, static_cast<uint16_t>(control_word() + step_bit));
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

CameraError set_adc_window() {
    const AdcWindow window = adc_window_for(camera_gain, camera_baseline);
    uint8_t data[4] = {ADC_WINDOW_BYTES, REG_ADC_WINDOW, window.top, window.bottom};
    return camera_command(SET_REGISTER, data);
}

CameraError read_adc_window() {
    uint8_t data[ADC_WINDOW_BYTES] = {ADC_WINDOW_BYTES, REG_ADC_WINDOW};
    const CameraError result = camera_command(QUERY_REGISTER, data);
    const uint8_t top = data[0];
    const uint8_t bottom = data[1];
    data_buffer.response = settings.Cal_factor;
    if (result == CAMERA_NO_ERROR && top >= bottom) {
        data_buffer.response = settings.Cal_factor * static_cast<float>(ADC_FULL_RANGE) /
                               static_cast<float>(top - bottom + 1);
    }
    data_buffer.response_area = data_buffer.response * settings.Area;
    return result;
}

CameraError start_exposure(uint16_t hundredths) {
    CameraError result = set_exposure_time(hundredths);
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    result = set_adc_window();
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    return send_control_word_with_step(STEP_START_EXPOSURE);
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
