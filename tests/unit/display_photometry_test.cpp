#include "display/crosshair_view.h"
#include "display/photometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// 80 inches of focal length: 0.01375 mm / (80 x 25.4 mm x 4.848137e-6 rad) per pixel.
constexpr double SCALE_X_80 = 1.3957387; // arcseconds per pixel
constexpr double SCALE_Y_80 = 1.6241323; // arcseconds per line

PhotometryInput star_input() {
    PhotometryInput in;
    in.exposure_time = 1000;    // 10 s
    in.response_area = 25000.f; // response 2000 x 12.5 square inches
    in.star_sum = 700;
    in.background_sum = 500;
    in.box_size = 5;
    in.scale = image_scale(80.0f);
    in.cross_x = in.ref_x = 50;
    in.cross_y = in.ref_y = 60;
    return in;
}

std::string magnitude_text(float m) {
    char text[16];
    format_magnitude(m, text);
    return text;
}

std::string arc_text(bool known, float v) {
    char text[16];
    format_arc_value(known, v, text);
    return text;
}

TEST(PhotometryTest, ScaleFromTheFocalLength) {
    const ImageScale s = image_scale(80.0f);
    ASSERT_TRUE(s.known);
    EXPECT_NEAR(s.arcsec_per_pixel, SCALE_X_80, 1e-5);
    EXPECT_NEAR(s.arcsec_per_line, SCALE_Y_80, 1e-5);
    EXPECT_NEAR(image_scale(320.0f).arcsec_per_pixel, SCALE_X_80 / 4, 1e-5);
    for (float f : {0.0f, -10.0f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity(), 1e-44f}) {
        SCOPED_TRACE(f);
        EXPECT_FALSE(image_scale(f).known);
    }
}

TEST(PhotometryTest, ScaleIsTheFormulasValueRoundedOnceToAFloat) {
    // 0.01375 mm / (F x 25.4 mm x 4.848137e-6 rad) and 0.016 mm / (...), worked out by hand
    // to more digits than a float holds and rounded to the nearest float. Worked out in
    // single precision instead, the scale is one or two units off in the last place.
    struct Case {
        float focal_length_in;
        float per_pixel;
        float per_line;
    };
    const Case cases[] = {
        {1.0f, 111.659096f, 129.930588f},        {0.5f, 223.318192f, 259.861176f},
        {12.0f, 9.30492401f, 10.8275480f},       {19.186f, 5.81982136f, 6.77215576f},
        {44.081f, 2.53304338f, 2.94754148f},     {80.0f, 1.39573872f, 1.62413228f},
        {2000.0f, 0.0558295473f, 0.0649652928f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focal_length_in);
        const ImageScale s = image_scale(c.focal_length_in);
        EXPECT_EQ(s.arcsec_per_pixel, c.per_pixel);
        EXPECT_EQ(s.arcsec_per_line, c.per_line);
    }
}

TEST(PhotometryTest, MagnitudesOfAStarOfKnownFlux) {
    // 200 counts above the background in 10 s with a response area of 25000:
    // Mag = 2.5 log10(1000 x 25000 / (100 x 200)) = 2.5 log10(1250).
    // DifMag: D = 200 / (25 x 1.3957387 x 1.6241323) = 3.52885 counts per square arcsecond,
    // 2.5 log10(1000 x 25000 / (100 x 3.52885)) = 2.5 log10(70844.6).
    const Photometry p = measure_photometry(star_input());
    EXPECT_NEAR(p.magnitude, 7.74228, 1e-4);
    EXPECT_NEAR(p.difference_magnitude, 12.12569, 1e-4);
    EXPECT_EQ(magnitude_text(p.magnitude), " 7.74");
    EXPECT_EQ(magnitude_text(p.difference_magnitude), "12.13");

    // Twice the flux is 2.5 log10 2 brighter; the same flux over a box twice as wide is 4
    // times fainter per square arcsecond, 2.5 log10 4 more in surface brightness.
    PhotometryInput twice = star_input();
    twice.star_sum = 900;
    EXPECT_NEAR(measure_photometry(twice).magnitude, 7.74228 - 0.75257, 1e-4);
    PhotometryInput wide = star_input();
    wide.box_size = 10;
    EXPECT_NEAR(measure_photometry(wide).difference_magnitude, 12.12569 + 1.50515, 1e-4);

    // Without a background the sky counts too: a finite magnitude from the sky alone.
    PhotometryInput sky = star_input();
    sky.star_sum = 500;
    sky.background_sum = 0;
    EXPECT_NEAR(measure_photometry(sky).magnitude, 2.5 * std::log10(25e6 / 50000.0), 1e-4);
}

TEST(PhotometryTest, WhatCannotBeMeasuredShowsItsMarker) {
    struct Case {
        const char* rule;
        void (*change)(PhotometryInput&);
        const char* mag;
        const char* dif_mag;
        const char* sep;
    };
    const Case cases[] = {
        {"box equal to the background", [](PhotometryInput& in) { in.star_sum = 500; }, "99.00",
         "99.00", "    0.00"},
        {"box below the background", [](PhotometryInput& in) { in.star_sum = 20; }, "99.00",
         "99.00", "    0.00"},
        {"no exposure time", [](PhotometryInput& in) { in.exposure_time = 0; }, "99.00", "99.00",
         "    0.00"},
        {"response 0", [](PhotometryInput& in) { in.response_area = 0.0f; }, "99.00", "99.00",
         "    0.00"},
        {"negative response from a damaged file",
         [](PhotometryInput& in) { in.response_area = -5.0f; }, "99.00", "99.00", "    0.00"},
        {"focal length 0: no scale", [](PhotometryInput& in) { in.scale = image_scale(0.0f); },
         " 7.74", "99.00", "   --.--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        PhotometryInput in = star_input();
        c.change(in);
        const Photometry p = measure_photometry(in);
        EXPECT_EQ(magnitude_text(p.magnitude), c.mag);
        EXPECT_EQ(magnitude_text(p.difference_magnitude), c.dif_mag);
        EXPECT_EQ(arc_text(p.separation_known, p.separation), c.sep);
        EXPECT_EQ(arc_text(p.separation_known, p.angle),
                  std::string(c.sep) == "   --.--" ? c.sep : "    0.00");
    }
}

TEST(PhotometryTest, AngleIsClockwiseFromStraightUpOnTheScreen) {
    struct Case {
        const char* direction;
        int dx, dy; // cross minus reference, pixels and lines (lines grow downwards)
        float angle;
    };
    const Case cases[] = {
        {"above", 0, -10, 0.0f},          {"right", 10, 0, 90.0f},
        {"below", 0, 10, 180.0f},         {"left", -10, 0, 270.0f},
        {"on the reference", 0, 0, 0.0f}, {"up and right", 3, -4, 32.80305f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        PhotometryInput in = star_input();
        in.cross_x = in.ref_x + c.dx;
        in.cross_y = in.ref_y + c.dy;
        const Photometry p = measure_photometry(in);
        EXPECT_NEAR(p.angle, c.angle, 1e-3);
        EXPECT_NEAR(p.separation, std::hypot(c.dx * SCALE_X_80, c.dy * SCALE_Y_80), 1e-3);
    }
    // 0.1 arcsecond or less has no direction; a hair off the vertical is still up or down.
    EXPECT_EQ(position_angle(0.06f, 0.08f), 0.0f);
    EXPECT_EQ(position_angle(0.005f, 5.0f), 180.0f);
    EXPECT_EQ(position_angle(-0.005f, -5.0f), 0.0f);
    EXPECT_NEAR(position_angle(0.02f, 5.0f), 180.0f - 0.229f, 1e-3);
}

} // namespace
