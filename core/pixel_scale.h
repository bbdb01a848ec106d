// The camera's pixel and the image scale it gives on the sky: the pixel's size, the units the
// scale is worked out in, and the arcseconds a pixel spans at a focal length.
#pragma once

// The pixel is 13.75 um wide and 16 um high: a line is taller than a pixel is wide.
inline constexpr double PIXEL_WIDTH_UM = 13.75;
inline constexpr double PIXEL_HEIGHT_UM = 16.0;
inline constexpr double UM_PER_MM = 1000.0;
inline constexpr double PIXEL_WIDTH_MM = PIXEL_WIDTH_UM / UM_PER_MM;   // 0.01375
inline constexpr double PIXEL_HEIGHT_MM = PIXEL_HEIGHT_UM / UM_PER_MM; // 0.016
// A line's height in pixel widths.
inline constexpr double LINE_ASPECT = PIXEL_HEIGHT_MM / PIXEL_WIDTH_MM;

inline constexpr double MM_PER_INCH = 25.4;
inline constexpr double RADIANS_PER_ARCSEC = 4.848137e-6;

// Arcseconds per pixel of a pixel size at a focal length:
// pixel_mm / (focal_length_in x 25.4 x 4.848137e-6).
constexpr double arcsec_per_pixel(double pixel_mm, double focal_length_in) {
    return pixel_mm / (focal_length_in * MM_PER_INCH * RADIANS_PER_ARCSEC);
}
