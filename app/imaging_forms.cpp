#include "app/imaging_forms.h"

#include "core/settings.h"
#include "textui/forms.h"

namespace {

constexpr float EXPOSURE_MIN_SECONDS = 0.01f;
constexpr float EXPOSURE_MAX_SECONDS = 600.0f;
constexpr int16_t EXPOSURE_DECIMALS = 2;
constexpr int32_t BACKGROUND_MIN = 0;
constexpr int32_t RANGE_MIN = 1;
constexpr int32_t LEVEL_MAX = 255;

} // namespace

int16_t yes_no_index(int16_t setting) { return setting == 1 ? CHOICE_YES : CHOICE_NO; }

int16_t setting_of_yes_no(int16_t index) { return index == CHOICE_YES ? 1 : 0; }

float seconds_of_hundredths(int32_t hundredths) { return static_cast<float>(hundredths * 0.01); }

int32_t hundredths_of_seconds(float seconds) { return static_cast<int32_t>(seconds * 100.0 + 0.5); }

void set_exposure_seconds_field(int index) {
    set_float_field(index, seconds_of_hundredths(settings.Imaging_time), EXPOSURE_MIN_SECONDS,
                    EXPOSURE_MAX_SECONDS, EXPOSURE_DECIMALS);
}

void set_contrast_fields(int background_index, int range_index) {
    set_long_field(background_index, settings.Contrast_background, BACKGROUND_MIN, LEVEL_MAX);
    set_long_field(range_index, settings.Contrast_range, RANGE_MIN, LEVEL_MAX);
}

void store_contrast_fields(int background_index, int range_index, int16_t& own_auto_contrast) {
    const auto background = static_cast<int16_t>(get_long_field(background_index));
    const auto range = static_cast<int16_t>(get_long_field(range_index));
    const bool changed =
        background != settings.Contrast_background || range != settings.Contrast_range;
    settings.Contrast_background = background;
    settings.Contrast_range = range;
    if (changed) {
        own_auto_contrast = 0;
    }
}
