#include "display/box_measure.h"
#include "display_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace display_test;

class BoxMeasureTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_program_state(); }
};

TEST_F(BoxMeasureTest, EdgeSamplesAreCountedOncePerBoxCellThatClampsToThem) {
    struct Case {
        const char* rule;
        int marked_x, marked_line; // the only non-zero sample
        int x, line, n;
        int32_t times;
    };
    const Case cases[] = {
        {"corner under a box 5 at (0, 0): 3 x 3 cells clamp to it", 0, 0, 0, 0, 5, 9},
        {"opposite corner likewise", 191, 164, 191, 164, 5, 9},
        {"one pixel in: 2 columns x 3 lines", 0, 0, 1, 0, 5, 6},
        {"box 11 at (0, 0): 6 x 6", 0, 0, 0, 0, 11, 36},
        {"inside the image: once", 100, 80, 101, 79, 3, 1},
        {"outside the box: never", 100, 80, 103, 80, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        fill_image(0);
        sample(c.marked_x, c.marked_line) = 7;
        EXPECT_EQ(box_sum(ImageBuffer, c.x, c.line, c.n), 7 * c.times);
    }
    fill_image(255);
    EXPECT_EQ(box_sum(ImageBuffer, 191, 0, 11), 121 * 255);
}

TEST_F(BoxMeasureTest, MeanInTenthsRoundsAndSizesCycle) {
    EXPECT_EQ(box_mean_tenths(700, 5), 280);
    EXPECT_EQ(box_mean_tenths(701, 5), 280); // 28.04
    EXPECT_EQ(box_mean_tenths(702, 5), 281); // 28.08
    EXPECT_EQ(box_mean_tenths(121 * 255, 11), 2550);
    EXPECT_EQ(box_mean_tenths(5, 0), 0);
    int n = 5;
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i)
        seen.push_back(n = next_box_size(n));
    EXPECT_EQ(seen, (std::vector<int>{7, 9, 11, 3, 5, 7}));
}

TEST_F(BoxMeasureTest, CentroidFindsTheStarAndFollowsTheEdgeRules) {
    struct Case {
        const char* rule;
        int star_x, star_line; // one bright sample on a flat sky of 20
        int x, line;
        int dx, dy;
    };
    const Case cases[] = {
        {"off-centre star: x and y not swapped", 52, 61, 50, 60, 2, 1},
        {"one up and left is found as far as one down and right", 49, 59, 50, 60, -1, -1},
        {"two left", 48, 60, 50, 60, -2, 0},
        // Lines and pixels past an edge are left out, so a star at an edge is found where it
        // is, and a box wholly inside the image reads its own samples.
        {"bottom edge: a star on the last line is found", 100, 164, 100, 163, 0, 1},
        {"bottom edge: lines inside the image are read as they are", 102, 162, 100, 161, 2, 1},
        {"bottom edge: a star on the cross's line at the edge", 102, 164, 100, 164, 2, 0},
        {"right edge: the last pixel is found", 191, 79, 190, 80, 1, -1},
        {"top-left corner: a star at the corner is at the cross", 0, 0, 0, 0, 0, 0},
        {"top-left corner: a star inside from the corner", 1, 1, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        fill_image(20);
        sample(c.star_x, c.star_line) = 120;
        const CentroidOffset d = centroid_offset(ImageBuffer, c.x, c.line, 5, 25 * 20);
        EXPECT_EQ(d.dx, c.dx);
        EXPECT_EQ(d.dy, c.dy);
    }
}

TEST_F(BoxMeasureTest, CentroidOfNothingAboveTheBackgroundIsTheCross) {
    for (uint8_t level : {0, 255}) {
        fill_image(level);
        const CentroidOffset d = centroid_offset(ImageBuffer, 0, 164, 11, 121 * level);
        EXPECT_EQ(d.dx, 0);
        EXPECT_EQ(d.dy, 0);
    }
    // Without a background every sample weighs in: a flat image balances out.
    fill_image(255);
    const CentroidOffset d = centroid_offset(ImageBuffer, 95, 82, 11, 0);
    EXPECT_EQ(d.dx, 0);
    EXPECT_EQ(d.dy, 0);
}

} // namespace
