// The accumulated statistics of a guiding run (the sum of the boxes, its profiles and the
// seeing estimates), and the image scale they are given in.
#pragma once

#include "core/pixel_scale.h"
#include "core/track_box.h"

#include <cstdint>

// The width in arcseconds of a profile of count sums adding up to total: the area above its
// lowest sum over the height of its centre sum, times the image scale. -1.0 when the profile
// does not rise above its lowest sum.
double profile_width_arcsec(int64_t total, int count, int32_t lowest, int32_t centre,
                            double pixel_mm, float focal_length_inches);

// Adds the box to the accumulated box, the profiles and the total, and sets accum_min,
// accum_max and the seeing estimates.
void accumulate_box();
