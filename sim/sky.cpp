/*
 * Builds a star field from a seed and renders exposures of it as 8-bit frames. A frame starts as
 * charge per pixel in A/D units, stored line by line: dark current and hot pixels first, then sky
 * and stars if light is let in. The charge is then limited by the anti-blooming gate or spread by
 * blooming, and only after that are bias and noise added and the sum digitised. Noise comes from
 * the caller's generator, which advances with each frame, so the order of exposures matters for
 * repeatable results.
 */
#include "sim/sky.h"

#include <algorithm>
#include <cmath>

namespace kv9sim {

namespace {

constexpr uint64_t STREAM_SKY = 1;
constexpr double FWHM_PER_SIGMA = 2.3548200450309493;
// Charge a pixel holds before it spills into its neighbours in the column, in A/D units.
constexpr double FULL_WELL_ADU = 320.0;
// With the anti-blooming gate on, charge above this level drains away instead.
constexpr double ANTIBLOOMING_LIMIT_ADU = 270.0;
// Less than a millionth of a Gaussian lies beyond 5 sigma on either axis, so the cut does not
// show.
constexpr int PROFILE_REACH_SIGMAS = 5;

// Fraction of a unit Gaussian (centre c, width sigma) that falls in [i - 0.5, i + 0.5].
double cell_fraction(int i, double c, double sigma) {
    // Scales distances to the argument of erf(). With sigma 1 and the centre on the pixel, the
    // result is about 0.383.
    const double k = 1.0 / (sigma * std::sqrt(2.0));
    return 0.5 * (std::erf((i + 0.5 - c) * k) - std::erf((i - 0.5 - c) * k));
}

void add_star(std::vector<double>& charge, int lines, double cx, double cy, double sigma_x,
              double sigma_y, double adu) {
    // The box is clipped to the frame, so light falling outside is lost. For cx 96 and sigma_x
    // 1.27 it covers pixels 89 to 103.
    int x0 = std::max(0, int(std::floor(cx - PROFILE_REACH_SIGMAS * sigma_x)));
    int x1 = std::min(SENSOR_PIXELS - 1, int(std::ceil(cx + PROFILE_REACH_SIGMAS * sigma_x)));
    int y0 = std::max(0, int(std::floor(cy - PROFILE_REACH_SIGMAS * sigma_y)));
    int y1 = std::min(lines - 1, int(std::ceil(cy + PROFILE_REACH_SIGMAS * sigma_y)));
    if (x0 > x1 || y0 > y1)
        return;
    // The profile is a product of a horizontal and a vertical part, so the column weights are
    // computed once and reused for each line.
    std::vector<double> wx(size_t(x1 - x0 + 1));
    for (int x = x0; x <= x1; ++x)
        wx[size_t(x - x0)] = cell_fraction(x, cx, sigma_x);
    for (int y = y0; y <= y1; ++y) {
        double wy = adu * cell_fraction(y, cy, sigma_y);
        double* row = &charge[size_t(y) * SENSOR_PIXELS];
        for (int x = x0; x <= x1; ++x)
            row[x] += wy * wx[size_t(x - x0)];
    }
}

// Charge above the full well spills half up and half down its column, pixel by pixel.
void bloom_columns(std::vector<double>& charge, int lines) {
    // The downward half can move at once, as the next line is visited next, but the upward half
    // has to wait here for a second pass from the bottom up. Charge pushed past either end of the
    // column is lost.
    std::vector<double> upward(static_cast<size_t>(lines));
    for (int x = 0; x < SENSOR_PIXELS; ++x) {
        auto at = [&](int y) -> double& { return charge[size_t(y) * SENSOR_PIXELS + size_t(x)]; };
        std::fill(upward.begin(), upward.end(), 0.0);
        for (int y = 0; y < lines; ++y) {
            double excess = at(y) - FULL_WELL_ADU;
            if (excess <= 0)
                continue;
            at(y) = FULL_WELL_ADU;
            if (y + 1 < lines)
                at(y + 1) += excess / 2;
            upward[size_t(y)] += excess / 2;
        }
        for (int y = lines - 1; y > 0; --y) {
            double spill = upward[size_t(y)];
            double room = FULL_WELL_ADU - at(y - 1);
            if (spill <= room) {
                at(y - 1) += spill;
            } else {
                at(y - 1) = FULL_WELL_ADU;
                // What does not fit travels on: a spill of 50 into a pixel at 300 fills its room
                // of 20 and passes 30 to the line above.
                upward[size_t(y - 1)] += spill - std::max(0.0, room);
            }
        }
    }
}

} // namespace

Sky make_sky(const SkyOptions& options, uint64_t seed) {
    Sky sky;
    sky.options = options;
    // Stars and hot pixels share one stream, so changing the star count or the order of the draws
    // also moves the hot pixels for the same seed.
    Random r = random_stream(seed, STREAM_SKY);
    for (int i = 0; i < options.star_count; ++i) {
        Star s;
        if (i == 0) {
            s.x = SENSOR_PIXELS / 2 + random_range(r, -8, 8);
            s.y = SENSOR_LINES / 2 + random_range(r, -8, 8);
            s.adu_per_s = options.guide_star_adu_per_s;
        } else {
            s.x = random_range(r, 8, SENSOR_PIXELS - 8);
            s.y = random_range(r, 8, SENSOR_LINES - 8);
            // The other stars are 0.5 to 4 magnitudes fainter than the guide star: for 1500 ADU/s,
            // between about 946 and 38.
            s.adu_per_s =
                options.guide_star_adu_per_s * std::pow(10.0, -0.4 * random_range(r, 0.5, 4.0));
        }
        sky.stars.push_back(s);
    }
    for (int i = 0; i < options.hot_pixel_count; ++i) {
        HotPixel h;
        // Two hot pixels may land on the same spot; their rates then add up in the frame.
        h.x = int(random_below(r, SENSOR_PIXELS));
        h.y = int(random_below(r, SENSOR_LINES));
        h.adu_per_s = random_range(r, 5, 80);
        sky.hot_pixels.push_back(h);
    }
    return sky;
}

uint8_t digitise(double sample_adu, uint8_t top, uint8_t bottom) {
    long sample = std::clamp(std::lround(sample_adu), 0L, 255L);
    // An inverted window is ignored and the clamped sample is returned as it is.
    if (top < bottom)
        return uint8_t(sample);
    // Counting both ends makes the full window 0-255 an identity and keeps the span at least 1
    // when top equals bottom. For the window 50-177 the span is 128: sample 114 gives 128, 40 is
    // clamped to 0 and 200 to 255.
    long span = long(top) - long(bottom) + 1;
    long value = (sample - long(bottom)) * 256 / span;
    return uint8_t(std::clamp(value, 0L, 255L));
}

// The caller's frame must hold FRAME_BYTES bytes, even for a half-height exposure.
void render_exposure(const Sky& sky, const ExposureSetup& setup, Random& noise, uint8_t* frame) {
    const SkyOptions& o = sky.options;
    const int lines = setup.full_height ? SENSOR_LINES : HALF_FRAME_LINES;
    const double t = std::max(0.0, setup.seconds);
    std::vector<double> charge(size_t(FRAME_BYTES), o.dark_adu_per_s * t);
    for (const HotPixel& h : sky.hot_pixels)
        if (h.y < lines)
            charge[size_t(h.y) * SENSOR_PIXELS + size_t(h.x)] += h.adu_per_s * t;

    if (setup.light) {
        for (int i = 0; i < lines * SENSOR_PIXELS; ++i)
            charge[size_t(i)] += o.sky_adu_per_s * t;
        const double scale_y = o.arcsec_per_pixel * PIXEL_ASPECT;
        // The floor of 0.2 keeps the division by sigma in cell_fraction() finite when the seeing
        // is 0.
        const double sigma_x = std::max(0.2, o.seeing_arcsec / o.arcsec_per_pixel / FWHM_PER_SIGMA);
        const double sigma_y = std::max(0.2, o.seeing_arcsec / scale_y / FWHM_PER_SIGMA);
        const size_t samples = std::max<size_t>(1, setup.pointing.size());
        for (const Star& s : sky.stars) {
            // The light is split evenly over the pointing samples, so a moving mount smears the
            // star without changing its total: 1500 ADU/s for 0.2 s over 4 samples adds 75 at each
            // position.
            double share = s.adu_per_s * t / double(samples);
            for (size_t k = 0; k < samples; ++k) {
                Pointing p = setup.pointing.empty() ? Pointing{} : setup.pointing[k];
                add_star(charge, lines, s.x + p.x_arcsec / o.arcsec_per_pixel,
                         s.y + p.y_arcsec / scale_y, sigma_x, sigma_y, share);
            }
        }
    }

    if (setup.antiblooming) {
        for (double& c : charge)
            c = std::min(c, ANTIBLOOMING_LIMIT_ADU);
    } else {
        bloom_columns(charge, lines);
    }

    std::fill(frame, frame + FRAME_BYTES, uint8_t(0));
    for (int i = 0; i < lines * SENSOR_PIXELS; ++i) {
        double c = charge[size_t(i)];
        // Shot noise is the square root of the count in electrons, converted back to A/D units: at
        // 4 electrons per unit, a charge of 100 gives sqrt(100 / 4) = 5.
        double shot = std::sqrt(std::max(0.0, c) / o.electrons_per_adu);
        double sample = o.bias_adu + c + random_gaussian(noise) * shot +
                        random_gaussian(noise) * o.read_noise_adu;
        frame[i] = digitise(sample, setup.adc_top, setup.adc_bottom);
    }
}

} // namespace kv9sim
