#include "display/status_blocks.h"
#include "display_test_support.h"
#include "platform/font.h"
#include "platform/headless.h"
#include "platform/keyboard.h"

#include <gtest/gtest.h>

namespace {

using namespace display_test;

class GraphicsModeTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_program_state(); }
};

TEST_F(GraphicsModeTest, VideoCardChoosesKindModeAndGeometry) {
    struct Case {
        const char* rule;
        int16_t card;
        int16_t color_display;
        int16_t kind, x_scale, y_scale, left, top, top_level, width, height;
    };
    const Case cases[] = {
        {"detected VGA runs 256 colours", 0, 0, VideoVga256, 1, 1, 120, 16, 63, 320, 200},
        {"VGA 16 colours", 1, 0, VideoVga16, 2, 2, 250, 8, 60, 640, 350},
        {"EGA colour: 9 colours", 2, 0, VideoEga, 2, 2, 250, 8, 32, 640, 350},
        {"EGA monochrome", 2, 1, VideoEga, 2, 2, 250, 8, 60, 640, 350},
        {"EGA NiteVision", 2, 2, VideoEga, 2, 2, 250, 8, 16, 640, 350},
        {"CGA colour", 3, 0, VideoCga, 1, 1, 120, 16, 3, 320, 200},
        {"CGA two colours", 3, 1, VideoCga, 2, 1, 250, 8, 4, 640, 200},
        {"Hercules", 4, 0, VideoHercules, 2, 2, 330, 8, 4, 720, 348},
        {"VGA 256 chosen", 5, 2, VideoVga256, 1, 1, 120, 16, 63, 320, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        ASSERT_TRUE(enter_card(c.card, c.color_display));
        const ScreenGeometry& g = screen_geometry;
        EXPECT_EQ(g.display_kind, c.kind);
        EXPECT_EQ(g.x_scale, c.x_scale);
        EXPECT_EQ(g.y_scale, c.y_scale);
        EXPECT_EQ(g.image_left, c.left);
        EXPECT_EQ(g.image_top, c.top);
        EXPECT_EQ(g.top_level, c.top_level);
        EXPECT_EQ(gr_max_x() + 1, c.width);
        EXPECT_EQ(gr_max_y() + 1, c.height);
        EXPECT_EQ(g.max_colour, gr_max_colour());
        EXPECT_EQ(g.text_height, 8);
        EXPECT_EQ(graphics.fill_style, GR_EMPTY_FILL);
    }
    // Hercules forces the monochrome scheme, and the 256-colour driver was registered once.
    EXPECT_EQ(settings.Color_display, 2);
    enter_card(4, 0);
    EXPECT_EQ(settings.Color_display, 1);
    EXPECT_EQ(graphics.registered.size(), 1u);
}

TEST_F(GraphicsModeTest, UnknownVideoCardKeepsTheDriverAndFailsWhenThereIsNone) {
    settings.Video_card = 9;
    EXPECT_EQ(select_graphics_mode(), 0);
    EXPECT_TRUE(screen_geometry.graphics_failed);
    EXPECT_EQ(graphics_error_message(screen_geometry.graphics_error),
              "The following graphics error occurred:\nUnsuported graphics mode detected, try "
              "supplying an override on the command line.");
    headless_set_script("key Enter\n"); // dismisses the alert
    frontend_install(&headless_front_end);
    EXPECT_EQ(enter_graphics(), 0);
    EXPECT_FALSE(graphics.showing);
    EXPECT_EQ(text_screen.bell_count, 1u);

    ASSERT_TRUE(enter_card(1));
    settings.Video_card = 9;
    EXPECT_EQ(select_graphics_mode(), 1);
    EXPECT_FALSE(screen_geometry.graphics_open); // closed for the new choice
    EXPECT_EQ(enter_graphics(), 1);
    EXPECT_EQ(screen_geometry.display_kind, VideoVga16);
    frontend_install(nullptr);
}

TEST_F(GraphicsModeTest, FailedInitialisationIsReportedAndTriedAgainNextTime) {
    settings.Video_card = 1;
    select_graphics_mode();
    headless_set_script("key Enter\n");
    frontend_install(&headless_front_end);
    gr_fail_next(GR_FILE_NOT_FOUND);
    EXPECT_EQ(enter_graphics(), 0);
    EXPECT_EQ(screen_geometry.graphics_error, GR_FILE_NOT_FOUND);
    EXPECT_FALSE(screen_geometry.graphics_failed);
    EXPECT_FALSE(screen_geometry.graphics_open);
    EXPECT_EQ(graphics_error_message(GR_FILE_NOT_FOUND),
              "The following graphics error occurred:\nDevice driver file not found");
    EXPECT_EQ(enter_graphics(), 1);
    frontend_install(nullptr);
}

TEST_F(GraphicsModeTest, PalettesAreLoadedOnEveryEntry) {
    // 256 colours: a grey ramp that stops at level 63; NiteVision is red only.
    ASSERT_TRUE(enter_card(5, 0));
    EXPECT_EQ(graphics.dac[40][0], 40);
    EXPECT_EQ(graphics.dac[40][2], 40);
    EXPECT_EQ(graphics.dac[200][1], 63);
    settings.Color_display = 2;
    ASSERT_EQ(enter_graphics(), 1);
    EXPECT_EQ(graphics.dac[40][0], 40);
    EXPECT_EQ(graphics.dac[40][1], 0);

    // 16 colours: the false-colour palette, or a 16-step ramp when grey scale is on.
    ASSERT_TRUE(enter_card(1, 0));
    const uint8_t false_colours[4][4] = {
        {1, 0, 0, 11}, {8, 21, 42, 0}, {13, 57, 29, 29}, {15, 63, 63, 63}};
    for (const auto& row : false_colours) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(graphics.dac[row[0]][c], row[c + 1]) << "register " << int(row[0]);
        }
    }
    EXPECT_EQ(graphics.palette[9], 9);
    view_options.grey_scale = 1;
    ASSERT_EQ(enter_graphics(), 1);
    EXPECT_EQ(graphics.dac[15][1], 59);
    EXPECT_EQ(graphics.dac[1][0], 3);

    // EGA colour: entries 0-8 only; the rest keep the power-on colours.
    ASSERT_TRUE(enter_card(2, 0));
    EXPECT_EQ(graphics.palette[3], 0x29);
    EXPECT_EQ(graphics.palette[8], 0x3F);
    EXPECT_EQ(graphics.palette[9], 57);
    ASSERT_TRUE(enter_card(2, 2));
    EXPECT_EQ(graphics.palette[4], 0x3C);
    EXPECT_EQ(graphics.palette[15], 0x24);
}

TEST_F(GraphicsModeTest, LeavingGraphicsReturnsToTheMenuAndTheTextScreen) {
    ASSERT_TRUE(enter_card(3, 0));
    app.app_state = Display;
    app.focus_active = 1;
    const uint32_t text_generation = text_screen.generation;
    leave_graphics();
    EXPECT_EQ(app.app_state, Menu);
    EXPECT_EQ(app.focus_active, 0);
    EXPECT_FALSE(graphics.showing);
    EXPECT_NE(text_screen.generation, text_generation); // the front ends show text again
    ASSERT_EQ(enter_graphics(), 1);
    EXPECT_TRUE(graphics.showing);
    EXPECT_EQ(graphics.mode, GR_CGA_C1);
}

TEST_F(GraphicsModeTest, DisplayOptionsByContext) {
    settings.Smoothing = 1;
    settings.Photo_mode = 1;
    settings.Negative = 1;
    settings.Grey_scale = 0;
    settings.Auto_contrast = 0;
    settings.Aspect_ratio = 1.3f;
    settings.Grab_contrast = 1;
    settings.Focus_contrast = 0;
    set_display_options(VIEW_IMAGE);
    EXPECT_EQ(view_options.smoothing, 1);
    EXPECT_EQ(view_options.negative, 1);
    EXPECT_FLOAT_EQ(view_options.aspect_ratio, 1.3f);
    set_display_options(VIEW_GRAB);
    EXPECT_EQ(view_options.smoothing, 0);
    EXPECT_EQ(view_options.grey_scale, 1);
    EXPECT_EQ(view_options.auto_contrast, 1);
    EXPECT_FLOAT_EQ(view_options.aspect_ratio, 1.0f);
    view_options.resample = true;
    set_display_options(VIEW_FOCUS);
    EXPECT_FALSE(view_options.resample);
    EXPECT_EQ(view_options.auto_contrast, 0);
    set_display_options(7);
    EXPECT_EQ(view_options.auto_contrast, 0);
}

TEST_F(GraphicsModeTest, KeyLegendTexts) {
    struct Case {
        int16_t screen, focus_state, frame_mode;
        bool narrow;
        const char* text;
    };
    const Case cases[] = {
        {1, 0, 0, true, "Disp: X-Hrs, H-flip, V-flip, Zoom, Esc"},
        {1, 0, 0, false, "Display: X-Hairs, Horiz flip, Vert flip, Zoom, Esc"},
        {2, 1, FRAME_TRACK, false, "Waiting for complete image: Full, Esc"},
        {2, 1, FRAME_QUARTER, true, "Waiting for complete image: Esc"},
        {2, 2, FRAME_TRACK, true, "Locate: \x18, \x19, \x1B, \x1A, Enter, Full, Esc"},
        {2, 2, FRAME_AUTOTRACK, false, "Locate: \x18, \x19, \x1B, \x1A, Enter, Esc"},
        {2, 0, FRAME_FULL, true, "Focus:Hlf,Qtr,Low,Spt,Trk,Cont,Updt,Esc"},
        {2, 4, FRAME_TRACK, true, "Track:\x18\x19\x1B\x1A,Zoom,Full,Cont,Updt,Esc"},
        {2, 4, FRAME_TRACK, false,
         "Track: \x18, \x19, \x1B, \x1A, Zoom, Full, Contrast, Update, Esc"},
        {2, 5, FRAME_AUTOTRACK, false, "AutoTrack:0-9,Clear,Erase,Graph,Zoom,Esc"},
        {2, 3, FRAME_QUARTER, false, "Focus: Full, Contrast, Update, Esc"},
        {2, 0, FRAME_LOW_RES, true, "Focus: Full, Contrast, Update, Esc"},
        {3, 0, 0, false, "Crosshair: Star, Centroid, Background, Toggle box size, +Mag, -Mag, Esc"},
        {4, 0, 0, false, "Zoom: \x18, \x19, \x1B, \x1A, Enter, Esc"},
        {5, 0, 0, true, "AutoTrack:0-9,Clear,Erase,Graph,Zoom,Esc"},
    };
    for (const Case& c : cases) {
        const char* text = key_legend_text(c.screen, c.focus_state, c.frame_mode, c.narrow);
        ASSERT_NE(text, nullptr) << c.text;
        EXPECT_STREQ(text, c.text);
    }
    EXPECT_EQ(key_legend_text(0, 0, 0, false), nullptr);
    EXPECT_EQ(key_legend_text(2, 0, 9, false), nullptr);
}

// The drawn extent of colour c within rows top..bottom: {left, right}, or {-1, -1}.
std::pair<int, int> drawn_columns(int top, int bottom) {
    int left = -1;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        for (int x = 0; x <= gr_max_x(); ++x) {
            if (gr_get_pixel(x, y) != 0) {
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

TEST_F(GraphicsModeTest, LegendIsCentredOnItsLineAndClearsWhatWasThere) {
    if (!font_8x8().loaded) {
        GTEST_SKIP() << "console-data fonts are not installed";
    }
    ASSERT_TRUE(enter_card(5));
    gr_set_fill_style(GR_SOLID_FILL, 9);
    gr_bar(0, 183, 319, 191);
    gr_set_fill_style(GR_EMPTY_FILL, 0);
    draw_key_legend(Display);
    // "Disp: X-Hrs, H-flip, V-flip, Zoom, Esc": 38 characters from x = (319 - 304) / 2 = 7.
    const auto [left, right] = drawn_columns(183, 191);
    EXPECT_GE(left, 7);
    EXPECT_LE(right, 7 + 304 - 1);
    EXPECT_EQ(drawn_columns(0, 182).first, -1);
    EXPECT_EQ(gr_get_pixel(318, 186), 0); // the old line is gone

    ASSERT_TRUE(enter_card(1));
    draw_key_legend(Zoom);
    const auto wide = drawn_columns(339, 347);
    EXPECT_GE(wide.first, (639 - 37 * 8) / 2);
    EXPECT_EQ(drawn_columns(0, 338).first, -1);
}

TEST_F(GraphicsModeTest, PictureStampOnANarrowScreenEndsAt315AndShowsFortyCharacters) {
    if (!font_8x8().loaded) {
        GTEST_SKIP() << "console-data fonts are not installed";
    }
    ASSERT_TRUE(enter_card(5));
    std::strcpy(data_buffer.note, "||||"); // a glyph with dots in its middle columns only
    draw_picture_stamp();
    auto [left, right] = drawn_columns(0, 7);
    EXPECT_GE(left, 315 - 32);
    EXPECT_LE(right, 314);
    EXPECT_GE(right, 315 - 8);

    gr_set_fill_style(GR_EMPTY_FILL, 0);
    gr_bar(0, 0, 319, 7);
    std::memset(data_buffer.note, '|', 77);
    data_buffer.note[77] = '\0';
    draw_picture_stamp();
    std::tie(left, right) = drawn_columns(0, 7);
    EXPECT_LT(left, 8);
    EXPECT_LT(right, 40 * 8);
    EXPECT_GE(right, 39 * 8);
}

TEST_F(GraphicsModeTest, StatusBlocksClearTheirAreaAndContrastIsSilentWhileAutoguiding) {
    if (!font_8x8().loaded) {
        GTEST_SKIP() << "console-data fonts are not installed";
    }
    ASSERT_TRUE(enter_card(1));
    gr_set_fill_style(GR_SOLID_FILL, 4);
    gr_bar(0, 0, 200, 100);
    gr_set_fill_style(GR_EMPTY_FILL, 0);
    app.focus_active = 1;
    focus.focus_state = FocusAutoTrackLocated;
    draw_contrast_status(5, 1);
    EXPECT_EQ(gr_get_pixel(50, 45), 4); // nothing drawn, nothing cleared
    focus.focus_state = FocusRunning;
    draw_contrast_status(5, 0);
    EXPECT_EQ(gr_get_pixel(112, 40), 0);
    EXPECT_EQ(gr_get_pixel(112, 63), 0);
    EXPECT_EQ(gr_get_pixel(113, 50), 4);
    EXPECT_EQ(gr_get_pixel(50, 64), 4);
    draw_smoothing_status(7, 1);
    EXPECT_NE(drawn_columns(56, 71).first, -1);
}

} // namespace
