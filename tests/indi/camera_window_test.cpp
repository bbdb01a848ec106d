// The client's frame and binning as the camera's readout window and lines.
#include "indi/camera_window.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// One row of the table that drives CameraWindowFor: each row runs as its own test, and rule also
// becomes the test's name.
struct WindowCase {
    const char* rule;
    SensorFrame frame;
    int binning;
    CameraWindow window;
};

const WindowCase WINDOW_CASES[] = {
    {"the whole sensor unbinned", {0, 0, 192, 165}, 1, {0, 165, 0, 192, false}},
    {"a subframe reads its own lines and pixels", {10, 20, 50, 40}, 1, {20, 40, 10, 50, false}},
    {"the whole sensor binned is 96 x 82, as INDI's image of it",
     {0, 0, 192, 165},
     2,
     {0, 82, 0, 96, true}},
    {"a binned frame at an odd origin starts at the even pixel and line before it",
     {11, 21, 50, 41},
     2,
     {10, 20, 5, 25, true}},
    {"a binned frame at the bottom is two lines high", {0, 164, 192, 1}, 2, {81, 1, 0, 96, true}},
    {"a frame past the edge is cut to the sensor", {180, 160, 50, 50}, 1, {160, 5, 180, 12, false}},
    {"an empty frame keeps one pixel", {-5, -5, 0, 0}, 1, {0, 1, 0, 1, false}},
};
class CameraWindowFor : public ::testing::TestWithParam<WindowCase> {};

TEST_P(CameraWindowFor, GivesTheWindowThatReadsTheFrame) {
    const WindowCase& c = GetParam();
    const CameraWindow w = camera_window_for(c.frame, c.binning);
    EXPECT_EQ(w.first_line, c.window.first_line);
    EXPECT_EQ(w.lines, c.window.lines);
    EXPECT_EQ(w.first_pixel, c.window.first_pixel);
    EXPECT_EQ(w.pixels, c.window.pixels);
    EXPECT_EQ(w.low_res, c.window.low_res);
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraWindowFor, ::testing::ValuesIn(WINDOW_CASES),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                             // GoogleTest takes only letters, digits and underscores here, and
                             // names must be unique, so two rules may not differ in punctuation
                             // alone.
                             std::string name = info.param.rule;
                             for (char& ch : name) {
                                 // isalnum is undefined for a negative char, hence the cast.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

// Unlike a WindowCase's window, read stays in sensor pixels even when binned.
struct BinningCase {
    SensorFrame asked;
    int binning;
    SensorFrame read;
};

TEST(FrameForBinning, MovesABinnedFrameToAnEvenOriginInsideTheSensor) {
    const BinningCase cases[] = {
        {{11, 21, 50, 41}, 1, {11, 21, 50, 41}},
        {{11, 21, 50, 41}, 2, {10, 20, 50, 41}},
        {{191, 164, 1, 1}, 2, {190, 162, 2, 2}},
        {{0, 0, 192, 165}, 2, {0, 0, 192, 165}},
    };
    for (const BinningCase& c : cases) {
        EXPECT_EQ(frame_for_binning(c.asked, c.binning), c.read)
            << c.asked.x << "," << c.asked.y << " " << c.asked.width << "x" << c.asked.height
            << " bin " << c.binning;
    }
}

} // namespace
