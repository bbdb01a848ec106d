#include "display/crosshair_view.h"
#include "display_sky_fixture.h"
#include "display_view_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

using namespace display_test;

void use_known_star_header() {
    data_buffer.data_present = 1;
    data_buffer.exposure_time = 1000; // 10 s
    data_buffer.response = 2000.0f;
    data_buffer.aperture_area = 12.5f;
    data_buffer.response_area = 25000.0f;
    data_buffer.focal_length = 80.0f;
}

class CrosshairTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        plat_use_fake_clock();
        use_known_star_header();
    }
    void TearDown() override { reset_program_state(); }
    // The known-flux image on the 256-colour screen (text rows of 8 pixels).
    void show_known_image() {
        ASSERT_TRUE(enter_card(5));
        identity_contrast();
        make_known_flux_image();
        render_image();
    }
    static void poll_queued() {
        while (kbd_queued() > 0)
            ASSERT_EQ(crosshair_poll(), 0);
    }
    static void skip_without_font() {
        if (!font_8x8().loaded)
            GTEST_SKIP() << "console-data fonts are not installed";
    }
};

TEST_F(CrosshairTest, ReadsOutAStarOfKnownFluxWithTheSlowValuesAfterTheCrossRests) {
    skip_without_font();
    show_known_image();
    app.crosshair_x = 10;
    app.crosshair_line = 10;
    crosshair_begin();
    EXPECT_EQ(text_row(3), "Pixel: 11,  11");
    EXPECT_EQ(text_row(5), "Value   : 20");
    EXPECT_EQ(text_row(6), "Sm-Value: 20.0");
    EXPECT_EQ(text_row(8), "Mag.  : 6.75"); // no background yet: 500 counts of sky
    EXPECT_EQ(text_row(11), "Sep. :    0.00");
    EXPECT_EQ(text_row(12), "Angle:    0.00");
    EXPECT_EQ(text_row(14), "Boxsize:  5x 5");

    press("b");
    poll_queued();
    EXPECT_EQ(text_row(8), "Mag.  :99.00"); // the sky is the background now
    EXPECT_EQ(text_row(9), "DifMag:99.00");

    press("kkkkkkkkMMMm"); // 8 x 5 right, 3 x 15 and 5 down: onto star A at (50, 60)
    poll_queued();
    EXPECT_EQ(text_row(3), "Pixel: 51,  61");
    EXPECT_EQ(text_row(5), "Value   :100");
    EXPECT_EQ(text_row(6), "Sm-Value: 28.0");
    EXPECT_EQ(text_row(8), "Mag.  :"); // while the cross moves only the fast values follow
    EXPECT_EQ(text_row(11), "Sep. :");
    EXPECT_EQ(crosshair_wait_ms(1000), 330u); // 6 ticks of 54.9 ms, rounded up
    EXPECT_EQ(crosshair_wait_ms(200), 200u);
    pass_ticks(5);
    EXPECT_EQ(crosshair_poll(), 0);
    EXPECT_EQ(text_row(8), "Mag.  :");
    EXPECT_LE(crosshair_wait_ms(200), 55u);
    EXPECT_GT(crosshair_wait_ms(200), 0u);
    pass_ticks(1);
    EXPECT_EQ(crosshair_poll(), 0);
    // 200 counts over the sky: 2.5 log10(1000 x 25000 / 20000); 3.52885 per square arcsec.
    EXPECT_EQ(crosshair_wait_ms(200), 200u);
    EXPECT_EQ(text_row(8), "Mag.  : 7.74");
    EXPECT_EQ(text_row(9), "DifMag:12.13");
    EXPECT_EQ(text_row(11), "Sep. :   98.55"); // from (10, 10): 40 x 1.3957 and 50 x 1.6241

    press("s"); // star A is the reference; 3 right and 4 up from it
    poll_queued();
    EXPECT_EQ(text_row(11), "Sep. :    0.00");
    for (uint8_t scan : {SCAN_RIGHT, SCAN_RIGHT, SCAN_RIGHT, SCAN_UP, SCAN_UP, SCAN_UP, SCAN_UP})
        kbd_push_extended(scan);
    poll_queued();
    pass_ticks(6);
    crosshair_poll();
    EXPECT_EQ(text_row(11), "Sep. :    7.73");
    EXPECT_EQ(text_row(12), "Angle:   32.80");
}

TEST_F(CrosshairTest, CentroidSetsTheReferenceOnTheStarAndLeavesTheCross) {
    show_known_image();
    app.crosshair_x = 10;
    app.crosshair_line = 10;
    crosshair_begin();
    press("b");
    poll_queued();
    app.crosshair_x = 51; // one pixel right of and below star A
    app.crosshair_line = 61;
    press("c");
    poll_queued();
    EXPECT_EQ(crosshair.ref_x, 50);
    EXPECT_EQ(crosshair.ref_y, 60);
    EXPECT_EQ(app.crosshair_x, 51);
    EXPECT_NEAR(crosshair.shown.separation, std::hypot(1.3957387, 1.6241323), 1e-4);
    EXPECT_NEAR(crosshair.shown.angle, 90.0 + std::atan(1.6241323 / 1.3957387) * 57.29578, 1e-3);
}

TEST_F(CrosshairTest, BoxSizeCyclesAndTheBackgroundFollowsIt) {
    skip_without_font();
    show_known_image();
    app.crosshair_x = 10;
    app.crosshair_line = 10;
    crosshair_begin();
    press("t"); // no background yet: nothing to recompute
    poll_queued();
    EXPECT_EQ(crosshair.background_sum, 0);
    press("B");
    poll_queued();
    const char* shown[] = {"Boxsize:  9x 9", "Boxsize: 11x11", "Boxsize:  3x 3", "Boxsize:  5x 5",
                           "Boxsize:  7x 7"};
    const int sizes[] = {9, 11, 3, 5, 7};
    for (int i = 0; i < 5; ++i) {
        press("T");
        poll_queued();
        EXPECT_EQ(app.crosshair_box_size, sizes[i]);
        EXPECT_EQ(text_row(14), shown[i]);
        EXPECT_EQ(crosshair.background_sum, sizes[i] * sizes[i] * KNOWN_SKY);
        EXPECT_EQ(text_row(8), "Mag.  :99.00");
    }
}

TEST_F(CrosshairTest, MagnitudeKeysScaleTheResponseAndMarkTheImageChanged) {
    show_known_image();
    app.crosshair_x = 10;
    app.crosshair_line = 10;
    crosshair_begin();
    press("b");
    poll_queued();
    app.crosshair_x = STAR_A.x;
    app.crosshair_line = STAR_A.line;
    press("s");
    poll_queued();
    const float base = crosshair.shown.magnitude;
    struct Step {
        char key;
        float change;
    };
    const Step steps[] = {{'=', 0.10f}, {'+', 0.11f}, {'-', 0.01f}, {'_', 0.0f}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        press(std::string(1, s.key));
        poll_queued();
        EXPECT_NEAR(crosshair.shown.magnitude, base + s.change, 1e-3);
        EXPECT_FLOAT_EQ(data_buffer.response_area, data_buffer.response * 12.5f);
    }
    EXPECT_EQ(data_buffer.modified, 1);
    EXPECT_NEAR(data_buffer.response, 2000.0f, 1e-2);
}

TEST_F(CrosshairTest, FlatImagesAndEveryCornerGiveNoMeasurementWithoutReadingOutside) {
    skip_without_font();
    struct Corner {
        int16_t x, line;
    };
    const Corner corners[] = {{0, 0}, {191, 0}, {0, 164}, {191, 164}, {95, 0}, {0, 82}};
    for (int level : {0, 255}) {
        for (const Corner& c : corners) {
            SCOPED_TRACE(testing::Message() << "level " << level << " at " << c.x << "," << c.line);
            reset_program_state();
            plat_use_fake_clock();
            use_known_star_header();
            ASSERT_TRUE(enter_card(5));
            fill_image(static_cast<uint8_t>(level));
            render_image();
            app.crosshair_x = c.x;
            app.crosshair_line = c.line;
            app.crosshair_box_size = 11;
            crosshair_begin();
            press("bc");
            poll_queued();
            EXPECT_EQ(text_row(5), level == 0 ? "Value   :  0" : "Value   :255");
            EXPECT_EQ(text_row(6), level == 0 ? "Sm-Value:  0.0" : "Sm-Value:255.0");
            EXPECT_EQ(text_row(8), "Mag.  :99.00");
            EXPECT_EQ(text_row(9), "DifMag:99.00");
            EXPECT_EQ(text_row(11), "Sep. :    0.00");
        }
    }
}

TEST_F(CrosshairTest, WithoutFocalLengthOrResponseTheReadoutSaysSo) {
    skip_without_font();
    show_known_image();
    data_buffer.focal_length = 0.0f;
    data_buffer.response = 0.0f;
    data_buffer.response_area = 0.0f;
    app.crosshair_x = STAR_A.x;
    app.crosshair_line = STAR_A.line;
    crosshair_begin();
    EXPECT_EQ(text_row(8), "Mag.  :99.00");
    EXPECT_EQ(text_row(9), "DifMag:99.00");
    EXPECT_EQ(text_row(11), "Sep. :   --.--");
    EXPECT_EQ(text_row(12), "Angle:   --.--");
    press("=+"); // 0 stays 0
    poll_queued();
    EXPECT_EQ(text_row(8), "Mag.  :99.00");
}

TEST_F(CrosshairTest, EscRestoresTheImageAndClearsTheReadoutOtherKeysRingTheBell) {
    show_known_image();
    const ScreenCopy before = copy_screen();
    crosshair_begin();
    EXPECT_EQ(crosshair_poll(), 0); // no key
    press("x?");
    kbd_push_extended(SCAN_F1);
    kbd_push_extended(SCAN_HOME);
    const uint32_t bells = text_screen.bell_count;
    poll_queued();
    EXPECT_EQ(text_screen.bell_count, bells + 4);
    EXPECT_GT(differing_pixels(before), 0);
    press("\x1b");
    EXPECT_EQ(crosshair_poll(), 1);
    EXPECT_EQ(differing_pixels(before), 0);
}

// A front end that hands the program one key each time it looks at the keyboard, and checks
// the screen first: anything that differs from the image is the readout or one whole cross.
struct CheckingKeyFeed {
    static inline std::vector<std::pair<uint8_t, uint8_t>> keys;
    static inline size_t next = 0;
    static inline std::function<void()> check;
    static void pump(uint32_t, bool) {
        if (check)
            check();
        if (next < keys.size()) {
            kbd_push(keys[next].first, keys[next].second);
            ++next;
        }
    }
};

const FrontEnd CHECKING_KEY_FEED = {"checking", nullptr, nullptr, nullptr, CheckingKeyFeed::pump,
                                    nullptr,    nullptr};

// Whether the screen is the image plus the readout area plus a cross at the kept position:
// a plus of five cells of y_scale with black cells in its diagonals, and a guide line one
// pixel wide through the middle of each arm across the whole image, which stops three cells
// short of the arm's end.
::testing::AssertionResult one_cross_over(const ScreenCopy& image) {
    const ScreenGeometry& g = screen_geometry;
    const int u = g.y_scale;
    const int cx = app.crosshair_x * g.x_scale + g.image_left;
    const int cy = app.crosshair_line * g.y_scale + g.image_top;
    const int arm = gr_get_pixel(cx, cy);
    if (arm == 0)
        return ::testing::AssertionFailure() << "no cross at " << cx << "," << cy;
    const int image_right = g.image_left + 192 * g.x_scale - 1;
    const int image_bottom = g.image_top + 165 * g.y_scale - 1;
    size_t i = 0;
    for (int y = 0; y <= gr_max_y(); ++y) {
        for (int x = 0; x <= gr_max_x(); ++x, ++i) {
            const int dx = (x - cx + 2 * u) / u - 2; // cell of the cross, -2..2
            const int dy = (y - cy + 2 * u) / u - 2;
            const bool in_block =
                x >= cx - 2 * u && x < cx + 3 * u && y >= cy - 2 * u && y < cy + 3 * u;
            const bool in_image =
                x >= g.image_left && x <= image_right && y >= g.image_top && y <= image_bottom;
            const bool guide_across = y == cy + (u - 1) / 2 && (x < cx - 5 * u || x >= cx + 6 * u);
            const bool guide_down = x == cx + (u - 1) / 2 && (y < cy - 5 * u || y >= cy + 6 * u);
            int want = image.pixels[i];
            if (in_block && (dx == 0 || dy == 0))
                want = arm;
            else if (in_block && std::abs(dx) == 1 && std::abs(dy) == 1)
                want = 0;
            else if (in_image && (guide_across || guide_down))
                want = arm;
            const bool readout =
                x <= g.image_left - g.x_scale && y >= 3 * g.text_height && y <= 15 * g.text_height;
            if (!readout && gr_get_pixel(x, y) != want)
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << gr_get_pixel(x, y) << ", not "
                       << want << " (cross at " << app.crosshair_x << "," << app.crosshair_line
                       << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(CrosshairTest, MovingTheCrossLeavesNoTrailAndIsNeverHalfDrawnInEveryKind) {
    struct Kind {
        int16_t card, color_display;
    };
    const Kind kinds[] = {{1, 0}, {2, 0}, {3, 0}, {3, 1}, {4, 1}, {5, 0}};
    // Round the edges and corners, with moves the edges refuse.
    std::vector<std::pair<uint8_t, uint8_t>> keys;
    auto add = [&](const std::string& text, int times) {
        for (int t = 0; t < times; ++t)
            for (char ch : text)
                keys.emplace_back(static_cast<uint8_t>(ch), 0);
    };
    add("I", 7);  // to line 0 and past it
    add("J", 8);  // to pixel 0
    add("K", 14); // to 191
    add("M", 12); // to 164
    add("j", 2);
    keys.emplace_back(0, SCAN_DOWN);
    keys.emplace_back(0, SCAN_LEFT);
    add("J", 13);
    add("8", 1);
    keys.emplace_back(27, 1);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(testing::Message() << "card " << k.card << "/" << k.color_display);
        reset_program_state();
        plat_use_fake_clock();
        app.crosshair_box_size = 11;
        ASSERT_TRUE(enter_card(k.card, k.color_display));
        make_sky_image(ImageBuffer);
        const std::vector<uint8_t> data(ImageBuffer, ImageBuffer + IMAGE_PIXELS);
        render_image();
        const ScreenCopy image = copy_screen();
        crosshair_begin();
        int checks = 0;
        CheckingKeyFeed::keys = keys;
        CheckingKeyFeed::next = 0;
        CheckingKeyFeed::check = [&] {
            ++checks;
            EXPECT_TRUE(one_cross_over(image));
        };
        frontend_install(&CHECKING_KEY_FEED);
        int polls = 0;
        while (crosshair_poll() == 0 && polls < 1000)
            ++polls;
        frontend_install(nullptr);
        CheckingKeyFeed::check = nullptr;
        EXPECT_EQ(CheckingKeyFeed::next, keys.size());
        EXPECT_GE(checks, static_cast<int>(keys.size()));
        EXPECT_EQ(app.crosshair_x, 0);
        EXPECT_EQ(app.crosshair_line, 159);
        EXPECT_EQ(differing_pixels(image), 0);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), ImageBuffer)); // only the screen
    }
}

} // namespace
