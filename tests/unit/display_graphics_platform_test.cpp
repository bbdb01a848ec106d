#include "platform/font.h"
#include "platform/graphics.h"

#include <gtest/gtest.h>

namespace {

class GraphicsPlatformTest : public ::testing::Test {
  protected:
    void SetUp() override { gr_reset(); }
    void init(int16_t driver, int16_t mode) {
        gr_init(driver, mode, "");
        ASSERT_EQ(gr_result(), GR_OK);
    }
    int count_colour(int colour) {
        int n = 0;
        for (int y = 0; y <= gr_max_y(); ++y)
            for (int x = 0; x <= gr_max_x(); ++x)
                n += gr_get_pixel(x, y) == colour;
        return n;
    }
};

TEST_F(GraphicsPlatformTest, EveryModeOfTheProgramHasItsSizeAndColours) {
    struct Case {
        int16_t driver;
        int16_t mode;
        int width, height, colours;
    };
    const int16_t vga256 = gr_register_driver("VGA256");
    EXPECT_EQ(vga256, GR_FIRST_USER_DRIVER);
    const Case cases[] = {
        {GR_VGA, GR_VGA_MED, 640, 350, 16},     {GR_EGA, GR_EGA_HI, 640, 350, 16},
        {GR_CGA, GR_CGA_C1, 320, 200, 4},       {GR_CGA, GR_CGA_HI, 640, 200, 2},
        {GR_HERCMONO, GR_HERC_HI, 720, 348, 2}, {vga256, GR_VGA256_MODE, 320, 200, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "driver " << c.driver << " mode " << c.mode);
        init(c.driver, c.mode);
        EXPECT_TRUE(graphics.showing);
        EXPECT_EQ(gr_max_x(), c.width - 1);
        EXPECT_EQ(gr_max_y(), c.height - 1);
        EXPECT_EQ(gr_max_colour(), c.colours - 1);
    }
}

TEST_F(GraphicsPlatformTest, InitialisationErrorsAreReportedOnceWithTheirTexts) {
    gr_init(GR_VGA, 7, "");
    EXPECT_EQ(gr_result(), GR_INVALID_MODE);
    EXPECT_EQ(gr_result(), GR_OK); // reading clears it
    EXPECT_FALSE(graphics.initialised);

    gr_init(static_cast<int16_t>(gr_register_driver("OTHER")), 0, "");
    EXPECT_EQ(gr_result(), GR_FILE_NOT_FOUND);
    gr_init(GR_FIRST_USER_DRIVER + 5, 0, "");
    EXPECT_EQ(gr_result(), GR_INVALID_DRIVER);

    gr_fail_next(GR_NO_LOAD_MEM);
    gr_init(GR_VGA, GR_VGA_MED, "");
    EXPECT_EQ(gr_result(), GR_NO_LOAD_MEM);
    EXPECT_STREQ(gr_error_text(GR_NO_LOAD_MEM), "Not enough memory to load driver");

    gr_set_mode(GR_VGA_MED);
    EXPECT_EQ(gr_result(), GR_NO_INIT);
}

TEST_F(GraphicsPlatformTest, ExclusiveOrOutlineDrawnTwiceLeavesTheScreenAsItWas) {
    init(GR_VGA, GR_VGA_MED);
    gr_set_fill_style(GR_SOLID_FILL, 5);
    gr_bar(10, 10, 40, 30);
    gr_set_colour(15);
    gr_set_write_mode(GR_XOR_PUT);
    auto outline = [] {
        gr_move_to(20, 20);
        gr_line_rel(30, 0);
        gr_line_rel(0, 15);
        gr_line_rel(-30, 0);
        gr_line_rel(0, -15);
    };
    outline();
    // Every corner is drawn exactly once: inside the bar 5 ^ 15, outside 0 ^ 15.
    EXPECT_EQ(gr_get_pixel(20, 20), 5 ^ 15);
    EXPECT_EQ(gr_get_pixel(50, 20), 15);
    EXPECT_EQ(gr_get_pixel(50, 35), 15);
    EXPECT_EQ(gr_get_pixel(20, 35), 15);
    EXPECT_EQ(gr_get_pixel(45, 20), 15);
    outline();
    EXPECT_EQ(count_colour(5), 31 * 21);
    EXPECT_EQ(count_colour(0), 640 * 350 - 31 * 21);

    gr_rectangle(0, 0, 5, 5);
    EXPECT_EQ(count_colour(15), 20);
    gr_rectangle(0, 0, 5, 5);
    EXPECT_EQ(count_colour(15), 0);
}

TEST_F(GraphicsPlatformTest, BarsFillInclusiveCornersAndEmptyFillClearsToColourZero) {
    init(GR_VGA, GR_VGA_MED);
    gr_set_fill_style(GR_SOLID_FILL, 9);
    gr_bar(630, 340, 700, 400); // clipped at the screen's edge
    EXPECT_EQ(count_colour(9), 10 * 10);
    gr_set_fill_style(GR_EMPTY_FILL, 9);
    gr_bar(635, 345, 639, 349);
    EXPECT_EQ(count_colour(9), 100 - 25);
}

TEST_F(GraphicsPlatformTest, ThickLinesAreThreePixelsAcross) {
    init(GR_VGA, GR_VGA_MED);
    gr_set_colour(3);
    gr_set_line_thickness(GR_THICK_WIDTH);
    gr_line(10, 100, 10, 60);
    EXPECT_EQ(count_colour(3), 3 * 41);
    EXPECT_EQ(gr_get_pixel(9, 80), 3);
    EXPECT_EQ(gr_get_pixel(11, 80), 3);
}

TEST_F(GraphicsPlatformTest, EllipseIsSymmetricAndTouchesItsRadii) {
    init(GR_VGA, GR_VGA_MED);
    gr_set_colour(7);
    gr_ellipse(100, 100, 0, 360, 20, 10);
    for (const auto& p : {std::pair{120, 100}, {80, 100}, {100, 90}, {100, 110}}) {
        EXPECT_EQ(gr_get_pixel(p.first, p.second), 7) << p.first << "," << p.second;
    }
    EXPECT_EQ(gr_get_pixel(100, 100), 0);
    for (int y = 85; y <= 115; ++y) {
        for (int x = 75; x <= 125; ++x) {
            EXPECT_EQ(gr_get_pixel(x, y), gr_get_pixel(200 - x, y));
            EXPECT_EQ(gr_get_pixel(x, y), gr_get_pixel(x, 200 - y));
        }
    }
}

TEST_F(GraphicsPlatformTest, SavedBlockComesBackExactly) {
    init(GR_VGA, GR_VGA_MED);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            gr_put_pixel(50 + x, 60 + y, (x + y) & 15);
    ScreenBlock block;
    gr_get_image(50, 60, 61, 69, block);
    gr_set_fill_style(GR_EMPTY_FILL, 0);
    gr_bar(0, 0, 639, 349);
    gr_put_image(50, 60, block);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(gr_get_pixel(50 + x, 60 + y), (x + y) & 15);
    EXPECT_EQ(gr_get_pixel(49, 60), 0);
}

TEST_F(GraphicsPlatformTest, ColourTableFollowsPaletteAndColourRegisters) {
    init(GR_EGA, GR_EGA_HI);
    uint32_t table[256];
    gr_colour_table(table);
    EXPECT_EQ(table[1], 0x0000AAu); // power-on palette: the PC colours
    EXPECT_EQ(table[6], 0xAA5500u);
    EXPECT_EQ(table[15], 0xFFFFFFu);
    const uint8_t codes[2] = {0x3F, 0x24}; // white; red at 1/3 + 2/3
    gr_set_all_palette(2, codes);
    gr_colour_table(table);
    EXPECT_EQ(table[0], 0xFFFFFFu);
    EXPECT_EQ(table[1], 0xFF0000u);
    EXPECT_EQ(table[2], 0x00AA00u); // not in the list: unchanged

    const int16_t vga256 = gr_register_driver("VGA256");
    init(vga256, GR_VGA256_MODE);
    const uint8_t rgb[6] = {63, 0, 32, 1, 2, 3};
    gr_set_dac_block(200, 2, rgb);
    gr_colour_table(table);
    EXPECT_EQ(table[200], 0xFF0082u);
    EXPECT_EQ(table[201], 0x04080Cu);

    init(GR_CGA, GR_CGA_C1);
    gr_colour_table(table);
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[3], 0xFFFFFFu);
}

TEST_F(GraphicsPlatformTest, TextIsEightByEightInTheCurrentColourOverTheBackground) {
    init(GR_VGA, GR_VGA_MED);
    EXPECT_EQ(gr_text_width("Range"), 40);
    EXPECT_EQ(gr_text_height("A"), 8);
    if (!font_8x8().loaded) {
        GTEST_SKIP() << "console-data fonts are not installed";
    }
    gr_set_fill_style(GR_SOLID_FILL, 1);
    gr_bar(0, 0, 15, 7);
    gr_set_colour(14);
    gr_out_text(0, 0, "\xDB"); // the full block
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(gr_get_pixel(x, y), x < 8 ? 14 : 1);
        }
    }
}

TEST_F(GraphicsPlatformTest, EightByEightFontHasTheCodePage437Signs) {
    const BitmapFont& font = font_8x8();
    if (!font.loaded) {
        GTEST_SKIP() << "console-data fonts are not installed";
    }
    // The cent sign has a vertical stroke through the middle columns; the Nordic font has
    // a slashed o there.
    EXPECT_EQ(font.rows[0x9B][0], 0x18);
    EXPECT_EQ(font.rows[0x9B][7], 0x18);
    EXPECT_NE(font.rows[0x9D][0], 0);    // yen: the arms of the Y start on the top row
    EXPECT_EQ(font.rows[0xAF][0], 0x00); // right guillemet
    EXPECT_NE(font.rows[0xAF][1], 0x00);
    EXPECT_EQ(font.rows[static_cast<int>('A')][0], 0x38); // an unchanged glyph
    EXPECT_EQ(font_8x16().height, 16);
}

} // namespace
