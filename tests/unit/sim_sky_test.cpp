// The sky and sensor model: the A/D window, dark current, stars that follow the pointing,
// saturation and blooming.
#include "sim/sky.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace kv9sim;

TEST(SimSky, DigitiseMapsTheAdWindowOntoTheFullRange) {
    struct Row {
        const char* name;
        double sample;
        uint8_t top, bottom, out;
    };
    const std::vector<Row> rows = {
        {"full window passes the sample", 100.4, 255, 0, 100},
        {"saturates at 255", 400, 255, 0, 255},
        {"never below 0", -5, 255, 0, 0},
        {"gain 2x from baseline 128", 192, 255, 128, 128},
        {"below the baseline reads 0", 127, 255, 128, 0},
        {"gain 4x", 32, 63, 0, 128},
        {"gain 4x saturates early", 64, 63, 0, 255},
        {"inverted window leaves the sample", 77, 10, 20, 77},
    };
    for (const Row& r : rows)
        EXPECT_EQ(digitise(r.sample, r.top, r.bottom), r.out) << r.name;
}

struct SimSkyFrames : ::testing::Test {
    SkyOptions options;
    Sky sky;
    Random noise = random_stream(1, 99);

    void SetUp() override {
        options.read_noise_adu = 0; // exact levels
        options.electrons_per_adu = 1e9;
        sky = make_sky(options, 8);
    }
    std::vector<uint8_t> render(double seconds, bool light, Pointing p = {},
                                bool antiblooming = false) {
        ExposureSetup setup;
        setup.seconds = seconds;
        setup.light = light;
        setup.antiblooming = antiblooming;
        setup.pointing = {p};
        std::vector<uint8_t> f(FRAME_BYTES);
        render_exposure(sky, setup, noise, f.data());
        return f;
    }
    static int brightest(const std::vector<uint8_t>& f) {
        int best = 0;
        for (int i = 1; i < FRAME_BYTES; ++i)
            if (f[size_t(i)] > f[size_t(best)])
                best = i;
        return best;
    }
};

TEST_F(SimSkyFrames, DarkFramesHoldDarkCurrentAndHotPixelsButNoStars) {
    std::vector<uint8_t> short_dark = render(1, false), long_dark = render(60, false);
    const HotPixel& hot = sky.hot_pixels[0];
    const Star& star = sky.stars[0];
    size_t star_at = size_t(std::lround(star.y)) * SENSOR_PIXELS + size_t(std::lround(star.x));
    // A quiet pixel: bias plus dark current only (not hot, not under a star).
    size_t quiet = 0;
    EXPECT_EQ(short_dark[quiet], std::lround(options.bias_adu + options.dark_adu_per_s));
    EXPECT_EQ(long_dark[quiet], std::lround(options.bias_adu + 60 * options.dark_adu_per_s));
    EXPECT_GT(long_dark[size_t(hot.y * SENSOR_PIXELS + hot.x)], long_dark[quiet] + 100);
    EXPECT_EQ(short_dark[star_at], short_dark[quiet]);
}

TEST_F(SimSkyFrames, TheGuideStarFollowsThePointing) {
    std::vector<uint8_t> still = render(1, true);
    std::vector<uint8_t> moved = render(1, true, Pointing{10.0, 10.0 * PIXEL_ASPECT});
    const Star& star = sky.stars[0];
    int at = brightest(still), at_moved = brightest(moved);
    EXPECT_NEAR(at % SENSOR_PIXELS, star.x, 1.0);
    EXPECT_NEAR(at / SENSOR_PIXELS, star.y, 1.0);
    EXPECT_EQ(at_moved - at, 10 * SENSOR_PIXELS + 10);
}

TEST_F(SimSkyFrames, OverexposedStarsSaturateAndBloomUnlessTheGateIsOn) {
    std::vector<uint8_t> gated = render(30, true, {}, true);
    std::vector<uint8_t> bloomed = render(30, true, {}, false);
    auto saturated_in_column = [](const std::vector<uint8_t>& f, int x) {
        int n = 0;
        for (int y = 0; y < SENSOR_LINES; ++y)
            n += f[size_t(y * SENSOR_PIXELS + x)] == 255;
        return n;
    };
    int x = int(std::lround(sky.stars[0].x));
    EXPECT_EQ(gated[size_t(brightest(gated))], 255);
    EXPECT_GT(saturated_in_column(bloomed, x), saturated_in_column(gated, x) + 10);
}

} // namespace
