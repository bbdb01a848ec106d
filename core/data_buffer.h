// What is known about the image in memory.
#pragma once

#include <cstdint>

struct DataBuffer {
    int16_t data_present = 0;
    int16_t new_data = 0; // grabbed and not yet saved
    int16_t modified = 0; // changed by add or dark subtraction since the last load or save
    int16_t zoomed = 0;
    char name[14] = "";         // file name, at most 13 characters
    char note[78] = "";         // at most 77 characters; after a grab, the picture stamp
    int32_t exposure_time = 0;  // hundredths of a second
    float focal_length = 0.0f;  // inches
    float aperture_area = 0.0f; // square inches
    float response = 0.0f;      // response factor corrected for the A/D window
    float response_area = 0.0f; // response x aperture area
    // The time zone of the picture stamp in the note: set by a grab (this computer's), and
    // by a load from the file when it records one; unknown for an older file.
    int16_t stamp_zone_known = 0;
    int16_t stamp_utc_offset_minutes = 0; // east of UTC
};

extern DataBuffer data_buffer;
