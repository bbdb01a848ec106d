// The crosshair's floating-point readouts: the image scale from the focal length, the star
// and surface-brightness magnitudes, and the separation and angle from a reference point.
#pragma once

#include <cstdint>

// Shown for a magnitude that cannot be measured (no star above the background, or no
// exposure, response or aperture to scale it by).
inline constexpr float NO_MAGNITUDE = 99.0f;

// Arcseconds per image pixel and per image line. Unknown when the focal length is not a
// positive number that gives a finite scale.
struct ImageScale {
    float arcsec_per_pixel = 0.0f;
    float arcsec_per_line = 0.0f;
    bool known = false;
};

// The sensor's pixels are 0.01375 mm wide and 0.016 mm tall.
ImageScale image_scale(float focal_length_in);

struct PhotometryInput {
    int32_t exposure_time = 0;  // hundredths of a second
    float response_area = 0.0f; // response x aperture area
    int32_t star_sum = 0;
    int32_t background_sum = 0;
    int box_size = 5;
    ImageScale scale;
    int cross_x = 0;
    int cross_y = 0;
    int ref_x = 0;
    int ref_y = 0;
};

struct Photometry {
    float magnitude = NO_MAGNITUDE;
    float difference_magnitude = NO_MAGNITUDE; // surface brightness per square arcsecond
    bool separation_known = false;             // false without an image scale
    float separation = 0.0f;                   // arcseconds
    float angle = 0.0f;                        // degrees clockwise from straight up on the screen
};

// Magnitude 0 is a star giving exposure seconds x response area counts above background.
Photometry measure_photometry(const PhotometryInput& in);

// Direction of (dx, dy) in degrees, y growing downwards: 0 up, 90 right, 180 down, 270
// left; 0 when the separation is 0.1 arcsecond or less.
float position_angle(float dx, float dy);
