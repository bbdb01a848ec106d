// The sky and the sensor: a few stars with a seeing-blurred profile over a sky background,
// bias, dark current growing with the exposure, hot pixels, read and shot noise, blooming of
// saturated stars along the columns (unless the anti-blooming gate is on), and the A/D
// converter with its window. Everything is computed from its inputs: no clock, no globals.
#pragma once

#include "sim/mount.h"
#include "sim/random.h"

#include <cstdint>
#include <vector>

namespace kv9sim {

constexpr int SENSOR_PIXELS = 192;
constexpr int SENSOR_LINES = 165;
constexpr int HALF_FRAME_LINES = 83;
constexpr int FRAME_BYTES = SENSOR_PIXELS * SENSOR_LINES;
// The pixels are 13.75 um wide and 16 um high, so a line is taller than a pixel is wide.
constexpr double PIXEL_ASPECT = 16.0 / 13.75;

struct SkyOptions {
    int star_count = 6;                   // the first is the bright guide star near the centre
    double guide_star_adu_per_s = 1500.0; // total flux of the brightest star
    double sky_adu_per_s = 3.0;
    double bias_adu = 6.0;
    double read_noise_adu = 1.2;
    double dark_adu_per_s = 0.3;
    int hot_pixel_count = 12;
    double seeing_arcsec = 3.0;    // full width at half maximum
    double arcsec_per_pixel = 1.0; // horizontal; a line is PIXEL_ASPECT times as tall
    double electrons_per_adu = 4.0;
};

struct Star {
    double x = 0, y = 0; // pixel and line of the centre at zero pointing
    double adu_per_s = 0;
};

struct HotPixel {
    int x = 0, y = 0;
    double adu_per_s = 0;
};

struct Sky {
    SkyOptions options;
    std::vector<Star> stars;
    std::vector<HotPixel> hot_pixels;
};

Sky make_sky(const SkyOptions& options, uint64_t seed);

struct ExposureSetup {
    double seconds = 0;
    bool light = true; // false: a dark frame (no light reaches the sensor)
    bool full_height = true;
    bool antiblooming = false;
    uint8_t adc_top = 255;
    uint8_t adc_bottom = 0;
    // Pointing samples spread over the exposure (at least one for a light frame).
    std::vector<Pointing> pointing;
};

// Renders one digitised frame (192 x 165 bytes, line by line); a half-height frame fills
// lines 0-82 and leaves the rest 0.
void render_exposure(const Sky& sky, const ExposureSetup& setup, Random& noise, uint8_t* frame);

// The A/D converter: a sample 0-255 mapped through the window [bottom, top] to 0-255.
uint8_t digitise(double sample_adu, uint8_t top, uint8_t bottom);

} // namespace kv9sim
