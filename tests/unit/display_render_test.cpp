#include "display/status_blocks.h"
#include "display_test_support.h"
#include "platform/graphics_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace display_test;

class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_program_state(); }
};

TEST_F(RenderTest, ContrastMappingRowByRowAndFixedPoint) {
    ASSERT_TRUE(enter_card(1)); // top level 60
    settings.Contrast_background = 50;
    settings.Contrast_range = 100;
    const uint8_t samples[] = {20, 50, 100, 149, 150, 255};
    uint8_t levels[6];
    map_row_contrast(samples, 6, levels);
    EXPECT_EQ(std::vector<int>(levels, levels + 6), (std::vector<int>{0, 0, 30, 59, 60, 60}));

    for (int i = 0; i < 6; ++i)
        sample(i, 0) = samples[i];
    map_contrast(); // scale 15360 / 100 = 153
    EXPECT_EQ(std::vector<int>(render_buffer, render_buffer + 6),
              (std::vector<int>{0, 0, 29, 59, 60, 60}));
}

TEST_F(RenderTest, ZeroRangeFromADamagedConfigurationShowsEverythingAboveTheBackgroundAtTop) {
    ASSERT_TRUE(enter_card(5));
    settings.Contrast_background = 10;
    settings.Contrast_range = 0;
    const uint8_t samples[] = {5, 10, 11, 200};
    uint8_t levels[4];
    map_row_contrast(samples, 4, levels);
    EXPECT_EQ(std::vector<int>(levels, levels + 4), (std::vector<int>{0, 0, 63, 63}));
    for (int i = 0; i < 4; ++i)
        sample(i, 0) = samples[i];
    map_contrast();
    EXPECT_EQ(std::vector<int>(render_buffer, render_buffer + 4), (std::vector<int>{0, 0, 63, 63}));
}

TEST_F(RenderTest, AutomaticContrastFromTheHistogram) {
    struct Case {
        const char* rule;
        int zero_samples; // the rest are 100
        int background, range;
    };
    const Case cases[] = {
        {"flat image: range raised to 4", 0, 100, 4},
        {"over 20 % zeros: the threshold passed at 0 is found again at 1", 10000, 1, 99},
        {"over 96 % zeros: all levels 0", 31000, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        fill_image(100);
        std::memset(ImageBuffer, 0, static_cast<size_t>(c.zero_samples));
        image_histogram(0, 0, 0, 0);
        apply_automatic_contrast();
        EXPECT_EQ(settings.Contrast_background, c.background);
        EXPECT_EQ(settings.Contrast_range, c.range);
        EXPECT_EQ(histogram.pixel_count, 31680);
        EXPECT_EQ(histogram.weighted_sum, 100u * (31680 - c.zero_samples));
    }
}

TEST_F(RenderTest, HistogramRegionFollowsTheFocusFrame) {
    fill_image(200);
    for (int line = 0; line < 28; ++line)
        for (int x = 0; x < 33; ++x)
            sample(x, line) = static_cast<uint8_t>(line * 33 + x < 300 ? 10 : 20);
    image_histogram(0, FRAME_SPOT, 0, 0); // 28 x 33, thresholds 9, 185, 886
    EXPECT_EQ(histogram.pixel_count, 28 * 33);
    EXPECT_EQ(histogram.level_1, 10);
    EXPECT_EQ(histogram.level_20, 10);
    EXPECT_EQ(histogram.level_96, 20);
}

TEST_F(RenderTest, SmoothingUsesTheLineItselfAtTheTopAndBottomAndEdgeWeightsAtTheEnds) {
    ASSERT_TRUE(enter_card(5));
    identity_contrast();
    view_options.smoothing = 1;
    render_buffer = nullptr; // map row by row: smoothing then works on raw samples
    sample(0, 0) = 32;
    sample(191, 164) = 48;
    sample(100, 1) = 16;
    frame_layout.frame_left = 120;
    frame_layout.frame_top = 16;
    for (int line : {0, 1, 2, 163, 164})
        render_row(line, 192, 0);
    // Line 0: the row above is line 0 itself. First entry (3 6 3 / 1 2 1):
    // (3*32 + 6*32 + 0) / 16 rounded = 18; next entry (1 2 1 column of the neighbour) = 6.
    EXPECT_EQ(gr_get_pixel(120, 16), 18);
    EXPECT_EQ(gr_get_pixel(121, 16), 6);
    EXPECT_EQ(gr_get_pixel(120, 17), (3 * 32 + 8) >> 4); // line 1 sees it as the row above
    // Interior: the 1 2 1 / 2 4 2 / 1 2 1 kernel around (100, 1).
    EXPECT_EQ(gr_get_pixel(220, 17), (4 * 16 + 8) >> 4);
    EXPECT_EQ(gr_get_pixel(219, 16), (16 + 8) >> 4);
    EXPECT_EQ(gr_get_pixel(220, 18), (2 * 16 + 8) >> 4);
    // Line 164: the row below is line 164 itself; last entry weights 1 2 1 / 3 6 3.
    EXPECT_EQ(gr_get_pixel(311, 180), (9 * 48 + 8) >> 4);
    EXPECT_EQ(gr_get_pixel(310, 180), (3 * 48 + 8) >> 4);
    EXPECT_EQ(gr_get_pixel(311, 179), (3 * 48 + 8) >> 4);
}

TEST_F(RenderTest, PhotoModeStretchesAndCentresTheRows) {
    struct Case {
        float aspect;
        int width, left_256, left_vga16;
    };
    const Case cases[] = {{0.8f, 153, 82, 166}, {1.0f, 192, 62, 126}, {1.3f, 249, 34, 70}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        for (int16_t card : {5, 1}) {
            ASSERT_TRUE(enter_card(card));
            view_options.photo_mode = 1;
            view_options.aspect_ratio = c.aspect;
            compute_frame_layout();
            EXPECT_EQ(frame_layout.draw_width, c.width);
            EXPECT_EQ(view_options.resample, c.width != 192);
            EXPECT_EQ(frame_layout.frame_left, card == 5 ? c.left_256 : c.left_vga16);
        }
    }
    view_options.aspect_ratio = 40.0f; // damaged configuration: held to the widest row
    compute_frame_layout();
    EXPECT_EQ(frame_layout.draw_width, MAX_ROW_ENTRIES);
}

TEST_F(RenderTest, StretchingInterpolatesLinearlyAndKeepsBothEnds) {
    uint8_t ramp[192];
    for (int i = 0; i < 192; ++i)
        ramp[i] = static_cast<uint8_t>(i / 4);
    uint8_t out[249];
    stretch_row(ramp, 192, 249, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[248], 47);
    for (int j = 1; j < 249; ++j)
        EXPECT_GE(out[j], out[j - 1]);
    const uint8_t two[2] = {0, 60};
    uint8_t wide[7];
    stretch_row(two, 2, 7, wide); // 0, 10, 20, ... exactly
    EXPECT_EQ(std::vector<int>(wide, wide + 7), (std::vector<int>{0, 10, 20, 30, 40, 50, 60}));
    const uint8_t down[3] = {60, 0, 0};
    uint8_t narrow[2];
    stretch_row(down, 3, 2, narrow);
    EXPECT_EQ(narrow[0], 60);
    EXPECT_EQ(narrow[1], 0);
}

// The 2 x 2 cell of image pixel x on frame line 0 at the image origin.
std::vector<int> cell(int x) {
    const int sx = screen_geometry.image_left + 2 * x;
    const int sy = screen_geometry.image_top;
    return {gr_get_pixel(sx, sy), gr_get_pixel(sx + 1, sy), gr_get_pixel(sx, sy + 1),
            gr_get_pixel(sx + 1, sy + 1)};
}

void write_levels_at_origin(const std::vector<uint8_t>& levels, int line = 0) {
    frame_layout.frame_left = screen_geometry.image_left;
    frame_layout.frame_top = screen_geometry.image_top;
    write_row(line, levels.data(), static_cast<int>(levels.size()));
}

TEST_F(RenderTest, SixteenColourCellsDitherFourStepsPerColour) {
    for (int16_t card : {1, 2}) {
        ASSERT_TRUE(enter_card(card));
        const int top = screen_geometry.top_level;
        std::vector<uint8_t> levels;
        for (int g = 0; g <= top; ++g)
            levels.push_back(static_cast<uint8_t>(g));
        write_levels_at_origin(levels);
        EXPECT_EQ(cell(0), (std::vector<int>{0, 0, 0, 0}));
        EXPECT_EQ(cell(1), (std::vector<int>{1, 0, 0, 0}));
        EXPECT_EQ(cell(2), (std::vector<int>{1, 0, 0, 1}));
        EXPECT_EQ(cell(3), (std::vector<int>{1, 1, 0, 1}));
        EXPECT_EQ(cell(4), (std::vector<int>{1, 1, 1, 1}));
        EXPECT_EQ(cell(top), (std::vector<int>(4, top / 4)));
        for (int g = 0; g <= top; ++g) {
            // Every level: colours c and c + 1 only, and as many c + 1 as g & 3.
            const std::vector<int> c = cell(g);
            EXPECT_EQ(c[0] + c[1] + c[2] + c[3], g) << "level " << g;
            EXPECT_EQ(c[2], g >> 2);
        }
    }
}

TEST_F(RenderTest, TwoColourCellsLightZeroToFourDots) {
    const std::vector<uint8_t> levels = {0, 1, 2, 3, 4};
    const std::vector<std::vector<int>> cells = {
        {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 1}, {1, 1, 0, 1}, {1, 1, 1, 1}};
    ASSERT_TRUE(enter_card(4)); // Hercules: every line, two rows each
    write_levels_at_origin(levels, 0);
    for (int g = 0; g <= 4; ++g)
        EXPECT_EQ(cell(g), cells[g]) << "Hercules level " << g;

    ASSERT_TRUE(enter_card(3, 1)); // CGA two-colour: even lines cover the row below
    write_levels_at_origin(levels, 0);
    for (int g = 0; g <= 4; ++g)
        EXPECT_EQ(cell(g), cells[g]) << "CGA level " << g;
}

TEST_F(RenderTest, CgaTwoColourSkipsOddLinesAndDrawsOneRowForTheLastLine) {
    ASSERT_TRUE(enter_card(3, 1));
    const std::vector<uint8_t> bright(192, 4);
    for (int line : {1, 163}) {
        write_levels_at_origin(bright, line);
    }
    for (int y = 0; y <= gr_max_y(); ++y)
        for (int x = 0; x <= gr_max_x(); ++x)
            ASSERT_EQ(gr_get_pixel(x, y), 0);
    write_levels_at_origin(bright, 164);
    EXPECT_EQ(gr_get_pixel(250, 8 + 164), 1);
    EXPECT_EQ(gr_get_pixel(250, 8 + 165), 0);
    EXPECT_EQ(gr_get_pixel(633, 8 + 164), 1);
    EXPECT_EQ(gr_get_pixel(634, 8 + 164), 0);
}

TEST_F(RenderTest, CgaColourUsesPaletteOneInLevelOrder) {
    ASSERT_TRUE(enter_card(3, 0));
    write_levels_at_origin({0, 1, 2, 3});
    const int y = screen_geometry.image_top;
    EXPECT_EQ(std::vector<int>({gr_get_pixel(120, y), gr_get_pixel(121, y), gr_get_pixel(122, y),
                                gr_get_pixel(123, y)}),
              (std::vector<int>{0, 2, 1, 3}));
}

TEST_F(RenderTest, RenderImageDrawsTheWholeFrameWithNegative) {
    ASSERT_TRUE(enter_card(5));
    identity_contrast();
    for (int line = 0; line < 165; ++line)
        for (int x = 0; x < 192; ++x)
            sample(x, line) = static_cast<uint8_t>((x + line) % 64);
    view_options.negative = 1;
    render_image();
    EXPECT_EQ(gr_get_pixel(120, 16), 63);
    EXPECT_EQ(gr_get_pixel(120 + 191, 16 + 164), 63 - (191 + 164) % 64);
    EXPECT_EQ(gr_get_pixel(119, 16), 0);
    EXPECT_EQ(gr_get_pixel(312, 16), 0);
    // Row by row (no render buffer) gives the same where both mappings agree.
    render_buffer = nullptr;
    view_options.negative = 0;
    render_image();
    EXPECT_EQ(gr_get_pixel(120 + 10, 16 + 5), 15);
}

TEST_F(RenderTest, FocusModeLeavesTheSensorsFirstAndLastLinesUndrawn) {
    ASSERT_TRUE(enter_card(5));
    identity_contrast();
    fill_image(40);
    app.app_state = Focus;
    app.focus_active = 1;
    settings.Focus_frame_mode = FRAME_FULL;
    focus.focus_state = FocusRunning;
    focus.window_line = 0;
    render_image();
    EXPECT_EQ(gr_get_pixel(150, 16), 0);
    EXPECT_EQ(gr_get_pixel(150, 17), 40);
    EXPECT_EQ(gr_get_pixel(150, 16 + 163), 40);
    EXPECT_EQ(gr_get_pixel(150, 16 + 164), 0);
}

TEST_F(RenderTest, FocusFramesArePlacedByFrameModeAndState) {
    ASSERT_TRUE(enter_card(1));
    app.app_state = Focus;
    struct Case {
        const char* rule;
        int16_t frame_mode, state, zoom;
        int lines, pixels, left, top;
    };
    focus.window_pixel = 10;
    focus.window_line = 20;
    const Case cases[] = {
        {"full frame", FRAME_FULL, FocusRunning, 0, 165, 192, 250, 8},
        {"half frame at the top", FRAME_HALF, FocusRunning, 0, 83, 192, 250, 8},
        {"spot at the camera window", FRAME_SPOT, FocusRunning, 0, 27, 33, 270, 48},
        {"quarter located", FRAME_QUARTER, FocusQuarterLocated, 0, 83, 96, 270, 48},
        {"track box centred", FRAME_TRACK, FocusTrackLocated, 0, 27, 33, 250 + 79 * 2, 8 + 69 * 2},
        {"zoomed track box centred", FRAME_TRACK, FocusTrackLocated, 1, 104, 128, 250 + 32 * 2,
         8 + 30 * 2},
        {"narrow frame ends at the right edge", FRAME_AUTOTRACK, FocusAutoTrackLocated, 0, 27, 33,
         250 + 159 * 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        settings.Focus_frame_mode = c.frame_mode;
        focus.focus_state = c.state;
        settings.Focus_zoom = c.zoom;
        compute_frame_layout();
        EXPECT_EQ(frame_layout.frame_lines, c.lines);
        EXPECT_EQ(frame_layout.frame_pixels, c.pixels);
        EXPECT_EQ(frame_layout.frame_left, c.left);
        EXPECT_EQ(frame_layout.frame_top, c.top);
    }
}

TEST_F(RenderTest, TrackBoxWithEqualLowAndHighUsesRangeOne) {
    ASSERT_TRUE(enter_card(5));
    for (int r = 0; r < TRACK_BOX_LINES; ++r)
        for (int c = 0; c < TRACK_BOX_PIXELS; ++c)
            track_state.accum_box[r][c] = 1000;
    track_state.accum_box[3][4] = 1001;
    settings.Show_accum_mode = 2; // no circle
    frame_layout.frame_top = 50;
    render_track_box(50, 100, 1000, 1000, 0);
    EXPECT_EQ(gr_get_pixel(100, 50), 1); // never black
    EXPECT_EQ(gr_get_pixel(104, 53), 63);
    EXPECT_EQ(gr_get_pixel(132, 76), 1);
    EXPECT_EQ(gr_get_pixel(133, 76), 0);
    EXPECT_EQ(gr_get_pixel(132, 77), 0);
}

TEST_F(RenderTest, ZoomedTrackBoxInterpolatesToOneHundredAndFiveLines) {
    ASSERT_TRUE(enter_card(5));
    settings.Show_accum_mode = 2;
    // Left half low, right half high: columns 0-15 give level 1, 16-32 level 63.
    for (int r = 0; r < TRACK_BOX_LINES; ++r)
        for (int c = 0; c < TRACK_BOX_PIXELS; ++c)
            track_state.accum_box[r][c] = c < 16 ? 0 : (r < 13 ? 100 : 200);
    frame_layout.frame_top = 10;
    render_track_box(10, 20, 0, 200, 1);
    EXPECT_EQ(gr_get_pixel(20, 10), 1);
    EXPECT_EQ(gr_get_pixel(20 + 60, 10), 1);
    EXPECT_EQ(gr_get_pixel(20 + 64, 10), 32);                    // (100 * 63) / 200 + 1
    EXPECT_EQ(gr_get_pixel(20 + 61, 10), (3 * 1 + 32 + 2) >> 2); // quarter step
    EXPECT_EQ(gr_get_pixel(20 + 128, 10 + 104), 63);
    EXPECT_EQ(gr_get_pixel(20 + 129, 10 + 104), 0);
    EXPECT_EQ(gr_get_pixel(20 + 128, 10 + 105), 0);
    // Between box rows 12 (level 32) and 13 (level 63): lines 48-52.
    EXPECT_EQ(gr_get_pixel(20 + 100, 10 + 48), 32);
    EXPECT_EQ(gr_get_pixel(20 + 100, 10 + 50), (32 + 63 + 1) >> 1);
    EXPECT_EQ(gr_get_pixel(20 + 100, 10 + 52), 63);
}

TEST_F(RenderTest, TrackCircleIsDrawnAndErasedAroundTheAccumulatedPanel) {
    ASSERT_TRUE(enter_card(1));
    track_layout = {};
    track_layout.accum_left = 350;
    track_layout.accum_top = 26;
    track_layout.accum_width = 258;
    track_layout.accum_height = 210;
    track_state.circle_radius_x = 5.9;
    track_state.circle_radius_y = 4.2;
    settings.Error_diam = 9;
    settings.Show_accum_mode = 1;
    settings.Focus_zoom = 0;
    gr_set_fill_style(GR_SOLID_FILL, 7);
    gr_bar(350, 26, 607, 235);
    draw_track_circle(1);
    // The brightest colour on the radii, black just outside.
    EXPECT_EQ(gr_get_pixel(479 + 5, 131), 15);
    EXPECT_EQ(gr_get_pixel(479 + 6, 131), 0);
    EXPECT_EQ(gr_get_pixel(479, 131 - 4), 15);
    EXPECT_EQ(gr_get_pixel(479, 131 - 5), 0);
    EXPECT_EQ(gr_get_pixel(479, 131), 7); // inside: the image
    EXPECT_EQ(gr_colour(), 15);
    draw_track_circle(0);
    EXPECT_EQ(gr_get_pixel(479 + 5, 131), 0);
    EXPECT_EQ(gr_get_pixel(479 + 6, 131), 0);
    settings.Focus_zoom = 1; // four times larger
    draw_track_circle(1);
    EXPECT_EQ(gr_get_pixel(479 + 23, 131), 15);
    settings.Error_diam = 0;
    gr_set_colour(3);
    draw_track_circle(1);
    EXPECT_EQ(gr_colour(), 3); // nothing at all
}

// Along the error circle a person sees a change of at least a third of full brightness in
// some colour, over the accumulated image's floor as over its brightest level, in every
// video kind and palette.
TEST_F(RenderTest, TrackCircleShowsOverTheImageInEveryKindAndPalette) {
    struct Case {
        const char* kind;
        int16_t card, color_display, grey_scale;
    };
    const Case cases[] = {
        {"VGA 16, grey", 1, 0, 1},    {"VGA 16, false colour", 1, 0, 0},
        {"EGA, colour", 2, 0, 1},     {"EGA, monochrome", 2, 1, 1},
        {"EGA, NiteVision", 2, 2, 1}, {"CGA, 4 colours", 3, 0, 1},
        {"CGA, 2 colours", 3, 1, 1},  {"Hercules", 4, 0, 1},
        {"VGA 256", 5, 0, 1},         {"VGA 256, NiteVision", 5, 2, 1},
    };
    auto visible_changes = [](const ScreenPicture& before, const ScreenPicture& after) {
        int n = 0;
        for (size_t i = 0; i < before.pixels.size(); ++i) {
            for (const int shift : {0, 8, 16}) {
                const int a = static_cast<int>(before.pixels[i] >> shift & 0xFF);
                const int b = static_cast<int>(after.pixels[i] >> shift & 0xFF);
                if (std::abs(a - b) >= 85) {
                    ++n;
                    break;
                }
            }
        }
        return n;
    };
    for (const Case& c : cases) {
        for (const bool bright : {false, true}) {
            reset_program_state();
            view_options.grey_scale = c.grey_scale;
            settings.Video_card = c.card;
            settings.Color_display = c.color_display;
            ASSERT_EQ(select_graphics_mode(), 1) << c.kind;
            set_display_options(VIEW_FOCUS);
            view_options.grey_scale = c.grey_scale;
            ASSERT_EQ(enter_graphics(), 1) << c.kind;
            const ScreenGeometry& g = screen_geometry;
            lay_out_track_screen(track_layout, g.display_kind, g.x_scale, g.y_scale, g.text_height,
                                 gr_max_x(), settings.Color_display);
            settings.Show_accum_mode = 2; // the image alone first
            settings.Error_diam = 9;
            settings.Focus_zoom = 1;
            track_state.circle_radius_x = 10.0 / 4; // 10 by 8 screen pixels, zoomed
            track_state.circle_radius_y = 8.0 / 4;
            for (auto& row : track_state.accum_box) {
                for (int32_t& v : row) {
                    v = 100;
                }
            }
            frame_layout.frame_top = track_layout.accum_top;
            // All at the floor (the lowest sum), or all at the brightest level.
            render_track_box(track_layout.accum_top, track_layout.accum_left, bright ? 0 : 100,
                             bright ? 100 : 101, 1);
            ScreenPicture before, after;
            picture_of_graphics(before);
            draw_track_circle(1);
            picture_of_graphics(after);
            // As many as an ellipse of those radii has pixels, drawn alone on black.
            const TrackLayout& t = track_layout;
            gr_set_fill_style(GR_EMPTY_FILL, 0);
            gr_bar(0, 0, gr_max_x(), gr_max_y());
            gr_set_colour(1);
            gr_ellipse(t.accum_left + t.accum_width / 2, t.accum_top + t.accum_height / 2, 0, 360,
                       10, 8);
            int ring = 0;
            for (int y = 0; y <= gr_max_y(); ++y) {
                for (int x = 0; x <= gr_max_x(); ++x) {
                    ring += gr_get_pixel(x, y) == 1 ? 1 : 0;
                }
            }
            EXPECT_GE(visible_changes(before, after), ring) << c.kind << (bright ? ", bright" : "");
        }
    }
}

} // namespace
