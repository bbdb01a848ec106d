// Where focus mode's downloaded lines go: into the image as they came for the Full, Half,
// Quarter and Spot frames, widened for the low-resolution frame, and for the located track
// and guide boxes with a crosshair marker (four times enlarged when focus zoom is on), copied
// also into the guiding box. While the line peak search is on, the brightest pixel of the
// lines is kept.
#pragma once

#include "camera/camera_requests.h"

#include <cstdint>

// The brightest pixel of the lines stored while the search is on (the first of equal maxima
// wins).
struct LinePeakSearch {
    CameraPeak found;
    bool on = false;
};
extern LinePeakSearch line_peak_search;

// Starts the search over (nothing found yet).
void start_line_peak_search();

// Stores line n of the frame (count pixels) as the settings and the focus state say.
void store_focus_line(int n, const uint8_t* pixels, int count);

// The sink of focus mode's downloads.
extern const LineSink FOCUS_LINE_SINK;
