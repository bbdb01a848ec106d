// Putting a downloaded line into the image: as it came for ordinary frames, widened for the
// low-resolution focus frame, and for the located track and guide boxes with a crosshair
// marker (four times enlarged when focus zoom is on), copied also into the guiding box.
// While the peak search is on, the brightest pixel seen is kept.
#pragma once

#include <cstdint>

// The brightest pixel of the lines stored while the search is on (the first of equal
// maxima wins).
struct PeakRecord {
    uint8_t peak_value = 0;
    uint8_t peak_x = 0;
    uint8_t peak_line = 0;
    int16_t peak_search_on = 0;
};
extern PeakRecord peak;

void reset_peak_search();
struct Peak {
    uint8_t value;
    uint8_t x;
    uint8_t line;
};
Peak get_peak();

// Stores the last received line (count pixels) as frame line `line`.
void store_line(int line, int count);
