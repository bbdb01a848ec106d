#include "display/photometry.h"

#include "core/pixel_scale.h"

#include <cmath>

namespace {

constexpr float DEGREES_PER_RADIAN = 57.29578f;
constexpr float MIN_SEPARATION_FOR_ANGLE = 0.1f;
constexpr float MIN_DX_FOR_ATAN = 0.01f;

bool positive_finite(float v) { return std::isfinite(v) && v > 0.0f; }

// 2.5 log10(counts for magnitude 0 / counts), or the no-measurement mark.
float magnitude_of(float ratio) {
    return positive_finite(ratio) ? static_cast<float>(2.5 * std::log10(ratio)) : NO_MAGNITUDE;
}

} // namespace

ImageScale image_scale(float focal_length_in) {
    if (!positive_finite(focal_length_in)) {
        return {};
    }
    // In double precision, so that each scale is rounded to a float once.
    const ImageScale s = {static_cast<float>(arcsec_per_pixel(PIXEL_WIDTH_MM, focal_length_in)),
                          static_cast<float>(arcsec_per_pixel(PIXEL_HEIGHT_MM, focal_length_in)),
                          true};
    if (!positive_finite(s.arcsec_per_pixel) || !positive_finite(s.arcsec_per_line)) {
        return {};
    }
    return s;
}

float position_angle(float dx, float dy) {
    const float separation = std::sqrt(dx * dx + dy * dy);
    if (!(separation > MIN_SEPARATION_FOR_ANGLE)) {
        return 0.0f;
    }
    if (std::fabs(dx) > MIN_DX_FOR_ATAN) {
        const float angle = std::atan(dy / dx) * DEGREES_PER_RADIAN + 90.0f;
        return dx < 0.0f ? angle + 180.0f : angle;
    }
    return dy > 0.0f ? 180.0f : 0.0f;
}

Photometry measure_photometry(const PhotometryInput& in) {
    Photometry out;
    const float zero_point = static_cast<float>(in.exposure_time) * in.response_area;
    if (in.background_sum < in.star_sum) {
        const int32_t excess = in.star_sum - in.background_sum;
        out.magnitude = magnitude_of(zero_point / static_cast<float>(100 * excess));
        if (in.scale.known) {
            const float n = static_cast<float>(in.box_size);
            const float box_area =
                n * in.scale.arcsec_per_pixel * in.scale.arcsec_per_line * n; // square arcsec
            if (positive_finite(box_area)) {
                const float surface = static_cast<float>(excess) / box_area;
                out.difference_magnitude = magnitude_of(zero_point / (100.0f * surface));
            }
        }
    }
    if (in.scale.known) {
        const float dx = static_cast<float>(in.cross_x - in.ref_x) * in.scale.arcsec_per_pixel;
        const float dy = static_cast<float>(in.cross_y - in.ref_y) * in.scale.arcsec_per_line;
        out.separation_known = true;
        out.separation = std::sqrt(dx * dx + dy * dy);
        out.angle = position_angle(dx, dy);
    }
    return out;
}
