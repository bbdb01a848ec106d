// The camera's registers given their meaning: the control word that starts exposures and
// processing steps, the status byte, the exposure time, the readout window and the A/D
// window with the response factor it implies.
#pragma once

#include "camera/camera_error.h"
#include "camera/camera_requests.h"

#include <cstdint>

// Control word, low byte.
inline constexpr uint16_t CONTROL_FULL_FRAME = 0x80;
inline constexpr uint16_t CONTROL_NORMAL_EXPOSURE = 0x40; // clear while taking a dark frame
inline constexpr uint16_t STEP_START_EXPOSURE = 0x20;
inline constexpr uint16_t STEP_LOW_RESOLUTION = 0x08;
inline constexpr uint16_t STEP_DARK_SUBTRACT = 0x04;
inline constexpr uint16_t CONTROL_LOW_ALWAYS = 0x02;
// Control word, high byte.
inline constexpr uint16_t CONTROL_ANTIBLOOMING = 0x4000;
inline constexpr uint16_t CONTROL_HIGH_ALWAYS = 0x2000;

// Status byte.
inline constexpr uint8_t STATUS_EXPOSING = 0x30; // either bit: an exposure is in progress
inline constexpr uint8_t STATUS_LOW_RESOLUTION = 0x08;
inline constexpr uint8_t STATUS_DARK_SUBTRACT = 0x04;
inline constexpr uint8_t STATUS_FULL_FRAME = 0x80; // clear: the frame is half height

// The control word of the exposure's frame and options, without step bits.
uint16_t control_word(const ExposureRequest& exposure);
CameraError send_control_word(const ExposureRequest& exposure);
// The control word with a step bit added: starts that step in the camera.
CameraError send_control_word_with_step(const ExposureRequest& exposure, uint16_t step_bit);
CameraError set_exposure_time(uint16_t hundredths);
// The A/D window for a gain and baseline: top and bottom sample values.
struct AdcWindow {
    uint8_t top = 255;
    uint8_t bottom = 0;
};
AdcWindow adc_window_for(int16_t gain, int16_t baseline);
CameraError set_adc_window(const CameraOptions& options);
// The window as the camera reads it back.
struct AdcReadBack {
    CameraError error = CAMERA_NO_ERROR;
    AdcWindow window = {};
};
AdcReadBack read_adc_window();
// The response factor of a picture taken with the window: the calibration factor scaled by
// the part of the full sample range the window spans (as it is when it cannot be read).
float adc_response(float cal_factor, const AdcReadBack& read);
// Exposure time, A/D window, then the control word with the start bit.
CameraError start_exposure(const ExposureRequest& exposure);

struct ExposureStatus {
    CameraError error = CAMERA_NO_ERROR;
    int ready = 0; // 1 when the status shows no exposure in progress
};
ExposureStatus exposure_finished();

CameraError set_readout_window(int first_pixel, int width);
