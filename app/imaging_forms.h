// What the Grab, Focus and Display forms share: Yes/No fields, exposure times edited in
// seconds, and the contrast fields with the rule that editing them ends automatic contrast.
#pragma once

#include "textui/form_choices.h"

#include <cstdint>

// A setting that is 1 when on, as a Yes/No index, and back.
int16_t yes_no_index(int16_t setting);
int16_t setting_of_yes_no(int16_t index);

// Settings.Imaging_time (hundredths) shown in seconds, and seconds stored as hundredths
// (the nearest hundredth: value x 100 + 0.5, cut to an integer).
float seconds_of_hundredths(int32_t hundredths);
int32_t hundredths_of_seconds(float seconds);

// The exposure-time field (0.01-600 s, 2 decimals) at a field index.
void set_exposure_seconds_field(int index);

// The Background and Range fields at two indexes, from the stored settings.
void set_contrast_fields(int background_index, int range_index);
// Stores the accepted Background and Range; when either differs from the stored value, the
// command's own automatic contrast is switched off.
void store_contrast_fields(int background_index, int range_index, int16_t& own_auto_contrast);
