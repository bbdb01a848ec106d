// The guiding engine on boxes built from formulas: background, centroid (large box, small
// window), the start threshold, the desired position and box origin of a Fixed start, the
// averaging window, the correction law, the rings, the Scanning sweep and the accumulated
// statistics with the seeing estimate.
#include "app/program.h"
#include "core/app.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "core/timing.h"
#include "focus/focus_geometry.h"
#include "platform/clock.h"
#include "tracking/accumulate.h"
#include "tracking/guiding_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        plat_use_fake_clock();
        fill_image(10);
        fill_box(10);
    }
    void TearDown() override { reset_program_state(); }
    static void fill_image(uint8_t v) { std::memset(ImageBuffer, v, IMAGE_PIXELS); }
    static void fill_box(uint8_t v) { std::memset(track_state.box, v, sizeof track_state.box); }
    // Sets the box from background 10 with the weights (value above the background of 13)
    // at the cells, and measures it as during a run.
    static void measure(int start) {
        estimate_background(0);
        find_centroid(start);
    }
    static void set_image_pixel(int x, int y, uint8_t v) { ImageBuffer[y * IMAGE_WIDTH + x] = v; }
};

// A box pixel of the given weight above the background (13 for a box of 10s).
void weight_at(int column, int row, int weight) {
    track_state.box[row][column] = static_cast<uint8_t>(13 + weight);
}

TEST_F(EngineTest, BackgroundIsTheMedianPlusThree) {
    struct Case {
        const char* rule;
        int low_count; // pixels at 5, the rest at 200
        int expected;
    };
    const Case cases[] = {
        {"all at one level", 891, 8},
        {"exactly 445 at or below the median", 445, 8},
        {"one short of half", 444, 203},
    };
    for (const Case& c : cases) {
        uint8_t* cells = &track_state.box[0][0];
        for (int i = 0; i < 891; ++i) {
            cells[i] = i < c.low_count ? 5 : 200;
        }
        estimate_background(0);
        EXPECT_EQ(track_state.background, c.expected) << c.rule;
        EXPECT_EQ(track_state.histogram[5], c.low_count) << c.rule;
    }
}

TEST_F(EngineTest, LargeBoxCentroidIsOffCentreWhereTheWeightIs) {
    settings.Box_Size = BOX_SIZE_LARGE;
    track_state.box_pixel = 40;
    track_state.box_line = 70;
    weight_at(25, 7, 30);
    weight_at(26, 7, 10);
    weight_at(25, 9, 40);
    measure(1);
    EXPECT_EQ(track_state.background, 13);
    EXPECT_EQ(track_state.brightness, 80);
    EXPECT_DOUBLE_EQ(track_state.star_x, 40 + (25 * 70 + 26 * 10) / 80.0);
    EXPECT_DOUBLE_EQ(track_state.star_y, 70 + (7 * 40 + 9 * 40) / 80.0);
}

TEST_F(EngineTest, SmallWindowIsPushedInsideTheBox) {
    // The brightest pixel (weight 40) and a faint one (weight 10) that only the pushed window
    // takes in.
    struct Case {
        const char* rule;
        int bright_column, bright_row, faint_column, faint_row;
        double x, y;
    };
    const Case cases[] = {
        {"left edge", 2, 10, 7, 10, (2 * 40 + 7 * 10) / 50.0, 10},
        {"column 4 stays", 4, 10, 8, 10, (4 * 40 + 8 * 10) / 50.0, 10},
        {"right edge", 30, 10, 24, 10, (30 * 40 + 24 * 10) / 50.0, 10},
        {"column 28 is pushed too", 28, 10, 24, 10, (28 * 40 + 24 * 10) / 50.0, 10},
        {"top edge", 16, 1, 16, 8, 16, (1 * 40 + 8 * 10) / 50.0},
        {"bottom edge", 16, 24, 16, 18, 16, (24 * 40 + 18 * 10) / 50.0},
    };
    for (const Case& c : cases) {
        fill_box(10);
        weight_at(c.bright_column, c.bright_row, 40);
        weight_at(c.faint_column, c.faint_row, 10);
        // Outside every 9 x 9 window around the bright pixel: only the large box sees it.
        weight_at(c.bright_column < 16 ? 32 : 0, c.bright_row < 13 ? 26 : 0, 20);
        measure(1);
        EXPECT_EQ(track_state.brightness, 50) << c.rule;
        EXPECT_DOUBLE_EQ(track_state.star_x, c.x) << c.rule;
        EXPECT_DOUBLE_EQ(track_state.star_y, c.y) << c.rule;
    }
}

TEST_F(EngineTest, SmallWindowGoesToTheFirstOfEquallyBrightPixels) {
    weight_at(28, 22, 30);
    weight_at(3, 3, 30); // first in reading order
    measure(1);
    EXPECT_DOUBLE_EQ(track_state.star_x, 3.0);
    EXPECT_DOUBLE_EQ(track_state.star_y, 3.0);
}

TEST_F(EngineTest, BoxAtBackgroundIsTheBoxCentreAtTheStartAndAMissLater) {
    track_state.box_pixel = 50;
    track_state.box_line = 60;
    measure(1);
    EXPECT_EQ(track_state.brightness, 0);
    EXPECT_EQ(track_state.star_threshold, 2); // Small box
    EXPECT_DOUBLE_EQ(track_state.star_x, 67.0);
    EXPECT_DOUBLE_EQ(track_state.star_y, 74.0);
    measure(0);
    EXPECT_DOUBLE_EQ(track_state.star_x, -1.0);
    EXPECT_DOUBLE_EQ(track_state.star_y, -1.0);
}

TEST_F(EngineTest, StarCountsWhileAtLeastAThirdOfItsStartBrightness) {
    settings.Box_Size = BOX_SIZE_LARGE;
    weight_at(10, 10, 31);
    measure(1);
    EXPECT_EQ(track_state.star_threshold, 10);
    EXPECT_EQ(track_state.start_brightness, 31);
    weight_at(10, 10, 9);
    measure(0);
    EXPECT_LT(track_state.star_x, 0.0);
    weight_at(10, 10, 10);
    measure(0);
    EXPECT_DOUBLE_EQ(track_state.star_x, 10.0);
    // A faint start star: the threshold is raised to 4 in the large box.
    fill_box(10);
    weight_at(10, 10, 5);
    measure(1);
    EXPECT_EQ(track_state.star_threshold, 4);
}

// A box of sky noise about a level of 20 with an rms spread of about 2 levels (a sum of
// twelve uniform draws, from a generator whose sequence the standard fixes).
void fill_box_with_noise(unsigned seed) {
    std::minstd_rand draw(seed);
    for (auto& row : track_state.box) {
        for (uint8_t& v : row) {
            double sum = 0.0;
            for (int i = 0; i < 12; ++i) {
                sum += static_cast<double>(draw() - draw.min()) / (draw.max() - draw.min());
            }
            v = static_cast<uint8_t>(std::lround(20.0 + 2.0 * (sum - 6.0)));
        }
    }
}

// Noise brightens some pixels above the background in every box, enough for the threshold
// of a faint start; only a star well clear of the noise is one: its brightest pixel, or the
// light of the 3 x 3 pixels around it, which a faint star spreads over.
TEST_F(EngineTest, NoiseAloneIsNoStar) {
    struct Case {
        const char* rule;
        int16_t box_size;
        int peak_above;               // over the noise's level of 20 at the centre; 0 for none
        int side_above, corner_above; // the 8 pixels around the centre
        bool star;
    };
    const Case cases[] = {
        {"noise alone, small box", BOX_SIZE_SMALL, 0, 0, 0, false},
        {"noise alone, large box", BOX_SIZE_LARGE, 0, 0, 0, false},
        {"a bump of 4 spreads", BOX_SIZE_SMALL, 8, 0, 0, false},
        {"a bump of 4 spreads on a rise of 1", BOX_SIZE_SMALL, 8, 2, 2, false},
        {"a star of 10 spreads", BOX_SIZE_SMALL, 20, 0, 0, true},
        {"a star of 10 spreads, large box", BOX_SIZE_LARGE, 20, 0, 0, true},
        {"a faint star: 6 spreads, its 3 x 3 light 10", BOX_SIZE_SMALL, 12, 7, 4, true},
        {"the same faint star, large box", BOX_SIZE_LARGE, 12, 7, 4, true},
    };
    for (const Case& c : cases) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            settings.Box_Size = c.box_size;
            fill_box_with_noise(seed);
            for (int r = 12; r <= 14; ++r) {
                for (int col = 15; col <= 17; ++col) {
                    const int side = r == 13 || col == 16;
                    track_state.box[r][col] +=
                        static_cast<uint8_t>(side ? c.side_above : c.corner_above);
                }
            }
            if (c.peak_above > 0) {
                track_state.box[13][16] = static_cast<uint8_t>(20 + c.peak_above);
            }
            measure(1);
            EXPECT_GE(track_state.brightness, track_state.star_threshold) << c.rule << seed;
            EXPECT_EQ(track_state.start_star_found, c.star ? 1 : 0) << c.rule << seed;
            EXPECT_EQ(star_stands_out(track_state), c.star) << c.rule << seed;
            // During a run the same box is a miss, or the star.
            track_state.star_threshold = 2;
            measure(0);
            EXPECT_EQ(track_state.star_x >= 0.0, c.star) << c.rule << seed;
        }
    }
    // On a flat box the spread counts as one level: a pixel 7 levels up is a star, 6 is not;
    // so is one 4 levels up amid 8 pixels 3 up (9.3 spreads of their sum), 3 amid 2 not (6.3).
    struct Flat {
        int peak_above, around_above;
        bool star;
    };
    for (const Flat f :
         {Flat{6, 0, false}, Flat{7, 0, true}, Flat{3, 2, false}, Flat{4, 3, true}}) {
        fill_box(10);
        for (int r = 12; r <= 14; ++r) {
            for (int col = 15; col <= 17; ++col) {
                track_state.box[r][col] = static_cast<uint8_t>(10 + f.around_above);
            }
        }
        track_state.box[13][16] = static_cast<uint8_t>(10 + f.peak_above);
        estimate_background(0);
        EXPECT_EQ(star_stands_out(track_state), f.star) << f.peak_above << " " << f.around_above;
    }
}

TEST_F(EngineTest, FixedStartRoundsTheCentroidAndKeepsTheBoxInsideTheImage) {
    struct Case {
        const char* rule;
        int origin_pixel, origin_line; // where the user placed the box
        int star_pixel, star_line;     // the star's pixel; 40 % of it in the next pixel
        int fixed_x, fixed_y, box_pixel, box_line;
    };
    // The centroid is star + 0.4 on both axes.
    const Case cases[] = {
        {"middle", 60, 50, 80, 70, 80, 70, 64, 57},
        {"near the left and top", 0, 0, 10, 5, 10, 5, 0, 0},
        {"near the right and bottom", 159, 138, 180, 160, 180, 160, 159, 138},
    };
    for (const Case& c : cases) {
        fill_image(10);
        settings.Track_pixel_start = static_cast<int16_t>(c.origin_pixel);
        settings.Track_line_start = static_cast<int16_t>(c.origin_line);
        set_image_pixel(c.star_pixel, c.star_line, 13 + 36);
        set_image_pixel(c.star_pixel + 1, c.star_line, 13 + 12);
        set_image_pixel(c.star_pixel, c.star_line + 1, 13 + 12);
        track_start_fixed();
        EXPECT_NEAR(track_state.star_x, c.star_pixel + 0.2, 1e-12) << c.rule;
        EXPECT_EQ(track_state.fixed_x, c.fixed_x) << c.rule;
        EXPECT_EQ(track_state.fixed_y, c.fixed_y) << c.rule;
        EXPECT_EQ(track_state.box_pixel, c.box_pixel) << c.rule;
        EXPECT_EQ(track_state.box_line, c.box_line) << c.rule;
        EXPECT_EQ(settings.Track_pixel_start, c.box_pixel) << c.rule;
        EXPECT_EQ(settings.Track_line_start, c.box_line) << c.rule;
    }
}

// The box the Fixed start centres on the star is the window focus mode then reads out, at
// every origin the start can give (lines 0 to 138), though the user places the box on lines
// 1 to 136 only.
TEST_F(EngineTest, TheWindowReadOutIsTheBoxTheFixedStartCentred) {
    settings.Focus_frame_mode = FRAME_AUTOTRACK;
    for (int line = 0; line <= TRACK_BOX_LINE_MAX; ++line) {
        for (const int pixel : {0, 1, 80, 158, 159}) {
            fill_image(10);
            set_image_pixel(pixel + 16, line + 13, 200);
            settings.Track_line_start = static_cast<int16_t>(std::clamp(line, 1, 136));
            settings.Track_pixel_start = static_cast<int16_t>(pixel);
            track_start_fixed();
            focus.focus_state = FocusAutoTrackLocated;
            focus_frame_geometry();
            EXPECT_EQ(track_state.box_line, line) << pixel;
            EXPECT_EQ(track_state.box_pixel, pixel) << line;
            EXPECT_EQ(focus.window_line, track_state.box_line) << pixel;
            EXPECT_EQ(focus.window_pixel, track_state.box_pixel) << line;
        }
    }
}

TEST_F(EngineTest, RoundingOfTheDesiredPositionAndTheOriginLimits) {
    struct Case {
        double star;
        int fixed, origin;
    };
    // fixed = star + 0.5 truncated; origin = fixed - 16 truncated, within 0..159.
    const Case cases[] = {{10.4, 10, 0}, {180.6, 181, 159}, {16.5, 17, 1}, {15.49, 15, 0}};
    for (const Case& c : cases) {
        const int fixed = static_cast<int>(c.star + 0.5);
        EXPECT_EQ(fixed, c.fixed) << c.star;
        EXPECT_EQ(centred_box_origin(fixed, 16, 159), c.origin) << c.star;
    }
    EXPECT_EQ(centred_box_origin(10.2, 16, 159), 0); // -5.8 truncates to -5, then 0
    EXPECT_EQ(centred_box_origin(200.0, 13, 138), 138);
}

TEST_F(EngineTest, TrackResetKeepsAHandEditedOriginInsideTheImage) {
    settings.Track_pixel_start = 500;
    settings.Track_line_start = -20;
    track_reset();
    EXPECT_EQ(track_state.box_pixel, 159);
    EXPECT_EQ(track_state.box_line, 0);
}

RelayEntry entry(int16_t speed, int16_t hysteresis, double max_time) {
    return RelayEntry{speed, hysteresis, max_time};
}

TEST(CorrectionLaw, TimesFromTheMeanError) {
    struct Case {
        const char* rule;
        double mean, last_dir;
        RelayEntry plus, minus;
        double aggressiveness;
        int16_t min_move_ms;
        double expected;
    };
    const RelayEntry plain = entry(100, 0, 8.0);
    const Case cases[] = {
        {"whole error at 1 pixel/s", 0.5, 0, plain, plain, 1.0, 0, 0.5},
        {"half the error", 0.5, 0, plain, plain, 0.5, 0, 0.25},
        {"negative mean uses the plus speed", -0.5, 0, entry(200, 0, 4), plain, 1.0, 0, 0.25},
        {"positive mean uses the minus speed", 0.5, 0, entry(200, 0, 4), entry(50, 0, 16), 1.0, 0,
         1.0},
        {"limited to max_time", 20.0, 0, plain, plain, 1.0, 0, 8.0},
        {"hysteresis after max_time", 20.0, -1.0, plain, entry(100, 150, 8), 1.0, 0, 9.5},
        {"cut to 10 s", 12.3, 0, plain, entry(100, 0, 20), 1.0, 0, 10.0},
        {"hysteresis before the 10 s cut", 9.5, -1.0, plain, entry(100, 100, 20), 1.0, 0, 10.0},
        {"at the minimum move: dropped", 0.05, 0, plain, plain, 1.0, 50, 0.0},
        {"above the minimum move", 0.06, 0, plain, plain, 1.0, 50, 0.06},
        {"mean 0: nothing", 0.0, 0, plain, plain, 1.0, 0, 0.0},
        {"mean 0 after a negative mean: minus hysteresis alone", 0.0, -2.0, entry(100, 70, 8),
         entry(100, 30, 8), 1.0, 0, 0.3},
        {"reversal to negative adds the plus hysteresis", -0.5, 1.0, entry(100, 20, 8),
         entry(100, 90, 8), 1.0, 0, 0.7},
        {"same direction: no hysteresis", -0.5, -1.0, entry(100, 20, 8), plain, 1.0, 0, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(
            correction_time(c.mean, c.last_dir, c.plus, c.minus, c.aggressiveness, c.min_move_ms),
            c.expected, 1e-12)
            << c.rule;
    }
}

TEST(CorrectionLaw, ZeroSpeedDoesNotDivideByZero) {
    const double t = correction_time(0.5, 0, entry(0, 0, 8), entry(0, 0, 8), 1.0, 0);
    EXPECT_TRUE(std::isfinite(t));
    EXPECT_TRUE(std::isfinite(max_correction_time(800, 0)));
    EXPECT_DOUBLE_EQ(max_correction_time(800, 100), 8.0);
}

// One cycle with the star at the error (x, y) from the desired position (100, 100), and the
// window restarted when complete as the guide cycle does.
void cycle_with_error(double x, double y) {
    track_state.fixed_x = track_state.fixed_y = 100.0;
    track_state.star_x = 100.0 + x;
    track_state.star_y = 100.0 + y;
    update_errors();
    if (track_state.window_count == track_state.window_len) {
        track_state.window_count = 0;
        track_state.err_sum_x = track_state.err_sum_y = 0;
    }
}

void cycle_without_star() {
    track_state.star_x = track_state.star_y = -1.0;
    update_errors();
}

TEST_F(EngineTest, AveragingOverThreeCorrectsTheMeanOnTheThirdCycle) {
    settings.Average_count = 3;
    track_reset();
    cycle_with_error(0.3, 0.0);
    EXPECT_EQ(track_state.corr_x, 0.0);
    cycle_with_error(0.6, 0.0);
    EXPECT_EQ(track_state.corr_x, 0.0);
    cycle_with_error(0.9, -0.6);
    EXPECT_NEAR(track_state.mean_x, 0.6, 1e-12);
    EXPECT_NEAR(track_state.corr_x, 0.6, 1e-12);
    EXPECT_NEAR(track_state.corr_y, 0.2, 1e-12);
    cycle_with_error(1.0, 0.0); // a new window
    EXPECT_EQ(track_state.window_count, 1);
    EXPECT_EQ(track_state.corr_x, 0.0);
    EXPECT_NEAR(track_state.mean_x, 1.0, 1e-12);
}

TEST_F(EngineTest, MissesCountToFourAndLeaveTheWindowWhereItStood) {
    settings.Average_count = 2;
    track_reset();
    cycle_with_error(0.5, 0.0);
    for (int i = 0; i < 6; ++i) {
        cycle_without_star();
    }
    EXPECT_EQ(track_state.miss_count, 4);
    EXPECT_EQ(track_state.window_count, 1);
    EXPECT_DOUBLE_EQ(track_state.err_x, 0.5);
    cycle_with_error(1.5, 0.0);
    EXPECT_EQ(track_state.miss_count, 0);
    EXPECT_NEAR(track_state.corr_x, 1.0, 1e-12); // mean of 0.5 and 1.5
}

TEST_F(EngineTest, ReversalAddsHysteresisOnceAndMeanZeroKeepsTheDirection) {
    settings.X_plus_Hyster = 40;
    settings.X_minus_Hyster = 25;
    track_reset();
    cycle_with_error(0.5, 0);
    EXPECT_NEAR(track_state.corr_x, 0.5, 1e-12); // nothing to reverse from yet
    cycle_with_error(-0.5, 0);
    EXPECT_NEAR(track_state.corr_x, 0.9, 1e-12);
    cycle_with_error(-0.5, 0);
    EXPECT_NEAR(track_state.corr_x, 0.5, 1e-12);
    cycle_with_error(0.0, 0);
    EXPECT_NEAR(track_state.corr_x, 0.25, 1e-12); // the X- hysteresis alone
    EXPECT_LT(track_state.last_dir_x, 0.0);
    clear_track_stats();
    cycle_with_error(0.5, 0);
    EXPECT_NEAR(track_state.corr_x, 0.5, 1e-12); // the direction memory is cleared
}

TEST_F(EngineTest, RingsHoldTheLastSixteenErrors) {
    track_reset();
    for (int i = 1; i <= 17; ++i) {
        cycle_with_error(i, -2.0 * i);
        if (i == 5) {
            cycle_without_star(); // a miss changes no ring
        }
    }
    double sum = 0, sum_sq = 0;
    for (int i = 2; i <= 17; ++i) {
        sum += i;
        sum_sq += i * i;
    }
    EXPECT_DOUBLE_EQ(track_state.ring_sum_x, sum);
    EXPECT_DOUBLE_EQ(track_state.ring_sum_y, -2 * sum);
    EXPECT_DOUBLE_EQ(track_state.ring_sum_sq_x, sum_sq);
    EXPECT_DOUBLE_EQ(track_state.ring_sum_sq_y, 4 * sum_sq);
    EXPECT_EQ(track_state.ring_index, 1);
}

TEST_F(EngineTest, ScanSweepGoesFromMinToMaxAndBack) {
    settings.Period = 60; // 540 ticks each way
    settings.X_Min = 48;
    settings.X_Max = 144;
    track_state.scan_half_ticks = settings.Period * 9;
    track_state.scan_start = static_cast<int32_t>(tick_count());
    struct Point {
        uint32_t tick;
        double x;
    };
    const Point sweep[] = {{0, 48}, {270, 96}, {540, 144}, {810, 96}, {1080, 48}, {1350, 96}};
    const uint32_t start = tick_count();
    for (const Point& p : sweep) {
        while (tick_count() - start < p.tick) {
            plat_fake_advance_us(1000);
        }
        EXPECT_DOUBLE_EQ(scan_desired_x(), p.x) << p.tick;
    }
    settings.X_Min = 150;
    settings.X_Max = 250; // beyond the image: held at 191
    track_state.scan_start = static_cast<int32_t>(tick_count() - 540);
    EXPECT_DOUBLE_EQ(scan_desired_x(), 191.0);
    track_state.scan_half_ticks = 0; // a period of 0 from a hand-edited file
    EXPECT_TRUE(std::isfinite(scan_desired_x()));
}

TEST_F(EngineTest, AccumulatedMinimumIsNotComparedWhenTheMaximumRises) {
    for (int r = 0; r < 27; ++r) {
        for (int c = 0; c < 33; ++c) {
            track_state.accum_box[r][c] = r * 33 + c + 1;
        }
    }
    fill_box(0);
    accumulate_box();
    EXPECT_EQ(track_state.accum_max, 891);
    EXPECT_EQ(track_state.accum_min, INT32_MAX);
    track_state.box[0][0] = 0;
    track_state.box[26][32] = 0;
    track_state.accum_box[26][32] = -5; // falls below the first: now the minimum
    accumulate_box();
    EXPECT_EQ(track_state.accum_min, -5);
}

TEST_F(EngineTest, SeeingFromTheProfileWidths) {
    // A column at 16 above the flat 10s: +20 in rows 12 and 14, +40 in row 13. The row
    // profile has 80 above its lowest over a centre of 40 (2 lines wide); the column profile
    // 80 over 80 (1 pixel wide).
    track_state.box[12][16] = 30;
    track_state.box[13][16] = 50;
    track_state.box[14][16] = 30;
    settings.Focal_length = 100.0f;
    clear_track_stats();
    accumulate_box();
    const double radians = 100.0 * 25.4 * 4.848137e-6;
    EXPECT_NEAR(track_state.seeing_y, 2.0 * 0.016 / radians, 1e-9);
    EXPECT_NEAR(track_state.seeing_x, 1.0 * 0.01375 / radians, 1e-9);
    // A second identical box doubles the sums and keeps the widths.
    accumulate_box();
    EXPECT_NEAR(track_state.seeing_y, 2.0 * 0.016 / radians, 1e-9);
    fill_box(10);
    clear_track_stats();
    accumulate_box();
    EXPECT_EQ(track_state.seeing_x, -1.0);
    EXPECT_EQ(track_state.seeing_y, -1.0);
}

} // namespace
