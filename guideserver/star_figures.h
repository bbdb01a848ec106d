// What the guiding protocol reports of the guide star beyond its position: its signal to
// noise ratio and its half-flux diameter, from the guide box and its background.
#pragma once

#include "core/track_box.h"

struct StarFigures {
    double snr = 0.0; // the star's light over the noise of as many background pixels
    double hfd = 0.0; // pixels: twice the light-weighted mean distance from the centroid
};

// From the box, its background and the star's position in it (box coordinates). A box
// without light above its background gives zeros.
StarFigures star_figures(const TrackState& t, double x_in_box, double y_in_box);
