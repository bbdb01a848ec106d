#include "display_test_support.h"

#include "display/status_blocks.h"
#include "platform/keyboard.h"
#include "tracking/guiding_engine.h"
#include "tracking/track_graphs.h"
#include "tracking/track_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace display_test;

class TrackScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        kbd_reset();
        erase_error_time();
    }

    void begin(int16_t card, int16_t color_display = 0) {
        ASSERT_TRUE(enter_card(card, color_display));
        app.app_state = AutoTrack;
        track_screen_begin();
    }
};

int pixel(int x, int y) { return gr_get_pixel(x, y); }

// Whether the screen shows exactly this text at (x, y) in the colour, and nothing else there.
bool shows_text(int x, int y, const std::string& text, int colour = -1) {
    const int right = x + gr_text_width(text.c_str()) - 1;
    const int bottom = y + screen_geometry.text_height - 1;
    ScreenBlock shown;
    gr_get_image(x, y, right, bottom, shown);
    gr_set_fill_style(GR_EMPTY_FILL, 0);
    gr_bar(x, y, right, bottom);
    gr_set_colour(colour < 0 ? gr_max_colour() : colour);
    gr_out_text(x, y, text.c_str());
    ScreenBlock expected;
    gr_get_image(x, y, right, bottom, expected);
    gr_put_image(x, y, shown);
    return shown.pixels == expected.pixels;
}

void press(int key) { kbd_push(static_cast<uint8_t>(key), 0); }

TEST_F(TrackScreenTest, LayoutOfEachVideoKind) {
    struct Case {
        const char* kind;
        int16_t card, color_display;
        TrackLayout want;
    };
    auto layout = [](int live_left, int accum_left, int width, int height, int colour,
                     int profile_left, int profile_height, int profile_base, int et_left,
                     int et_half, int et_base_x, int et_base_y, int live_x, int accum_x,
                     int value_y) {
        TrackLayout t;
        t.live_left = live_left, t.accum_left = accum_left;
        t.live_width = t.accum_width = width, t.live_height = t.accum_height = height;
        t.live_top = t.accum_top = 26, t.graph_colour = colour, t.row_gap = 13;
        t.profile_left = profile_left, t.profile_height = profile_height;
        t.profile_base = profile_base, t.et_left = et_left, t.et_half_height = et_half;
        t.et_base_x = et_base_x, t.et_base_y = et_base_y;
        t.live_value_x = live_x, t.accum_value_x = accum_x;
        t.live_value_y = t.accum_value_y = value_y;
        return t;
    };
    const Case cases[] = {
        // 640 wide, 2 screen pixels an image pixel: gap (639 - 516) / 3 = 41.
        {"VGA 16", 1, 0,
         layout(40, 340, 258, 210, 4, 419, 85, 124, 370, 42, 81, 178, 141, 441, 246)},
        {"EGA", 2, 0, layout(40, 340, 258, 210, 4, 419, 85, 124, 370, 42, 81, 178, 141, 441, 246)},
        // 320 wide, 1:1: gap (319 - 258) / 3 = 20, the accumulated panel at 169 made even.
        {"VGA 256", 5, 0,
         layout(20, 168, 129, 105, 32, 183, 33, 72, 183, 16, 55, 100, 56, 204, 141)},
        {"CGA colour", 3, 0,
         layout(20, 168, 129, 105, 1, 183, 33, 72, 183, 16, 55, 100, 56, 204, 141)},
        // 640 x 200 two colours: a line taller.
        {"CGA mono", 3, 1,
         layout(40, 340, 258, 106, 1, 419, 33, 72, 370, 16, 55, 100, 141, 441, 142)},
        {"Hercules", 4, 0,
         layout(66, 392, 258, 210, 1, 471, 85, 124, 422, 42, 81, 178, 167, 493, 246)},
    };
    for (const Case& c : cases) {
        reset_program_state();
        ASSERT_TRUE(enter_card(c.card, c.color_display)) << c.kind;
        track_screen_begin();
        const TrackLayout& t = track_layout;
        const TrackLayout& w = c.want;
        EXPECT_EQ(t.live_left, w.live_left) << c.kind;
        EXPECT_EQ(t.accum_left, w.accum_left) << c.kind;
        EXPECT_EQ(t.live_width, w.live_width) << c.kind;
        EXPECT_EQ(t.accum_height, w.accum_height) << c.kind;
        EXPECT_EQ(t.live_top, w.live_top) << c.kind;
        EXPECT_EQ(t.graph_colour, w.graph_colour) << c.kind;
        EXPECT_EQ(t.profile_left, w.profile_left) << c.kind;
        EXPECT_EQ(t.profile_height, w.profile_height) << c.kind;
        EXPECT_EQ(t.profile_base, w.profile_base) << c.kind;
        EXPECT_EQ(t.et_left, w.et_left) << c.kind;
        EXPECT_EQ(t.et_half_height, w.et_half_height) << c.kind;
        EXPECT_EQ(t.et_base_x, w.et_base_x) << c.kind;
        EXPECT_EQ(t.et_base_y, w.et_base_y) << c.kind;
        EXPECT_EQ(t.live_value_x, w.live_value_x) << c.kind;
        EXPECT_EQ(t.accum_value_x, w.accum_value_x) << c.kind;
        EXPECT_EQ(t.live_value_y, w.live_value_y) << c.kind;
        // Each panel's frame lies one pixel outside it.
        const int max = gr_max_colour();
        for (const auto& [left, width] :
             {std::pair{t.live_left, t.live_width}, std::pair{t.accum_left, t.accum_width}}) {
            const int mid = t.live_top + t.live_height / 2;
            EXPECT_EQ(pixel(left - 1, mid), max) << c.kind;
            EXPECT_EQ(pixel(left - 2, mid), 0) << c.kind;
            EXPECT_EQ(pixel(left, mid), 0) << c.kind;
            EXPECT_EQ(pixel(left + width, mid), max) << c.kind;
            EXPECT_EQ(pixel(left + width + 1, mid), 0) << c.kind;
            EXPECT_EQ(pixel(left + width / 2, t.live_top - 1), max) << c.kind;
            EXPECT_EQ(pixel(left + width / 2, t.live_top + t.live_height), max) << c.kind;
        }
    }
}

TEST_F(TrackScreenTest, TextsAndTheLiveBoxOf640Wide) {
    settings.Show_accum_mode = GraphHistogram;
    settings.Focus_zoom = 0;
    begin(1);
    EXPECT_TRUE(shows_text(40 + (258 - 104) / 2, 26 - 8 - 2, "Instantaneous"));
    EXPECT_TRUE(shows_text(340 + (258 - 88) / 2, 16, "Accumulated"));
    EXPECT_TRUE(shows_text(109, 238, "Inst. X     Y  "));
    EXPECT_TRUE(shows_text(109, 262, "Brt start:"));
    EXPECT_TRUE(shows_text(409, 270, "Grf:"));
    EXPECT_TRUE(shows_text(441, 270, " Histogram"));
    EXPECT_TRUE(shows_text((639 - gr_text_width("AutoTrack:0-9,Clear,Erase,Graph,Zoom,Esc")) / 2,
                           339, "AutoTrack:0-9,Clear,Erase,Graph,Zoom,Esc"));
    // The box is centred in the live panel, or fills it zoomed.
    EXPECT_EQ(frame_layout.frame_left, 40 + (258 - 66) / 2);
    EXPECT_EQ(frame_layout.frame_top, 26 + (210 - 54) / 2);
    press('z');
    EXPECT_EQ(track_poll_key(), 0);
    EXPECT_EQ(settings.Focus_zoom, 1);
    EXPECT_EQ(frame_layout.frame_left, 40);
    EXPECT_EQ(frame_layout.frame_top, 26);
}

TEST_F(TrackScreenTest, ImageScaleAndErrorCircleRadii) {
    struct Case {
        float focal_length;
        int16_t diam;
        double rx, ry;
    };
    // 110 inches: 1.015 arcseconds a pixel, 1.181 a line; 9 arcseconds is 8.87 by 7.62
    // screen pixels (2 a pixel) across.
    const Case cases[] = {
        {110.0f, 9, 110 * 25.4 * 9 * 4.848137e-6 / 0.01375, 110 * 25.4 * 9 * 4.848137e-6 / 0.016},
        {400.0f, 9, 14.0, 11.0}, // would reach 16 and 13: shown smaller
        {110.0f, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        settings.Focal_length = c.focal_length;
        settings.Error_diam = c.diam;
        begin(1);
        EXPECT_NEAR(track_state.circle_radius_x, c.rx, 1e-9);
        EXPECT_NEAR(track_state.circle_radius_y, c.ry, 1e-9);
    }
    EXPECT_NEAR(track_state.arcsec_per_pixel_x, 1.0151, 1e-4);
    EXPECT_NEAR(track_state.arcsec_per_pixel_y, 1.1812, 1e-4);
}

TEST_F(TrackScreenTest, PanelValuesAndTheLostStar) {
    begin(1);
    TrackState& s = track_state;
    s.star_x = 96.5;
    s.err_x = 0.5;
    s.err_y = -1.0;
    s.corr_x = 0.25;
    s.corr_y = 1.5;
    s.start_brightness = 1234;
    s.brightness = 987;
    s.ring_sum_x = 16 * 0.5;
    s.ring_sum_sq_x = 16 * 0.25;
    s.ring_sum_sq_y = -1e-18; // a running sum just below 0 shows as 0
    s.seeing_x = 2.25;
    s.seeing_y = -1.0;
    draw_panel_values();
    const int x = 141, y = 246;
    EXPECT_TRUE(shows_text(x, y, "  0.5  -1.2"));
    EXPECT_TRUE(shows_text(x, y + 8, " 0.25  1.50"));
    EXPECT_TRUE(shows_text(x + 48, y + 16, " 1234"));
    EXPECT_TRUE(shows_text(x + 48, y + 24, "  987"));
    EXPECT_TRUE(shows_text(441, y, "  0.5   0.0"));
    EXPECT_TRUE(shows_text(441, y + 8, "  0.5   0.0"));
    EXPECT_TRUE(shows_text(441, y + 16, "  2.2  -1.0"));
    s.star_x = -1.0;
    draw_panel_values();
    EXPECT_TRUE(shows_text(x, y, "    -     -"));
    EXPECT_TRUE(shows_text(x, y + 8, "    -     -"));
}

TEST_F(TrackScreenTest, ErrorVsTimeKeepsThirtyTwoPointsAndRestoresTheAxis) {
    settings.Show_accum_mode = GraphErrorVsT;
    settings.Error_diam = 9;
    begin(1);
    TrackState& s = track_state;
    s.star_x = 50.0;
    const TrackLayout& t = track_layout;
    const int max = gr_max_colour();
    auto x_of = [&](int slot) { return t.et_left + 2 * slot * 3; };
    // Point 0 lies on the X axis (no error); the others 1..31 pixels of error above it.
    for (int i = 0; i < 32; ++i) {
        s.err_x = -0.1 * i; // negative: drawn below the middle line
        s.err_y = 0.0;
        plot_error_time_point();
    }
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(pixel(x_of(i), s.et_points_x[i]), max) << "point " << i << " erased early";
    }
    s.err_x = 0.05;
    plot_error_time_point(); // the 33rd: erases the first
    EXPECT_EQ(s.et_index, 0);
    EXPECT_EQ(pixel(x_of(32), s.et_points_x[32]), max);
    EXPECT_EQ(pixel(x_of(0), t.et_base_x - 1), 0); // the first's plus mark is gone...
    EXPECT_EQ(pixel(x_of(0), t.et_base_x + 1), 0);
    for (int dx = -1; dx <= 1; ++dx) { // ...and the axis under it is back
        EXPECT_EQ(pixel(x_of(0) + dx, t.et_base_x), t.graph_colour);
        EXPECT_EQ(pixel(x_of(0) + dx, t.et_base_y), t.graph_colour);
    }
    EXPECT_EQ(pixel(x_of(1), s.et_points_x[1]), max); // the second stays
}

TEST_F(TrackScreenTest, ErrorVsTimeScaleAndItsEdges) {
    settings.Show_accum_mode = GraphErrorVsT;
    settings.Error_diam = 0;
    begin(1);
    const TrackLayout& t = track_layout;
    EXPECT_TRUE(
        shows_text(t.et_left - 5, t.et_base_x - t.et_half_height - 9, "1\"", t.graph_colour));
    TrackState& s = track_state;
    s.star_x = 50.0;
    s.err_x = -100.0; // far beyond the scale: on the track's edge
    s.err_y = 100.0;
    plot_error_time_point();
    EXPECT_EQ(s.et_points_x[0], t.et_base_x + t.et_half_height);
    EXPECT_EQ(s.et_points_y[0], t.et_base_y - t.et_half_height);
    // 1 arcsecond per half track of 42 pixels: 0.5 arcseconds of positive error is -21 + 0.5
    // truncated towards 0, 20 up; as much negative error is 21.5, 21 down.
    s.err_x = 0.5 / s.arcsec_per_pixel_x;
    plot_error_time_point();
    EXPECT_EQ(s.et_points_x[1], t.et_base_x - 20);
    s.err_x = -0.5 / s.arcsec_per_pixel_x;
    plot_error_time_point();
    EXPECT_EQ(s.et_points_x[2], t.et_base_x + 21);
}

// The label over each track says how many arcseconds its half height holds as drawn: the
// points are placed at a whole number of pixels per arcsecond.
TEST_F(TrackScreenTest, ErrorVsTimeLabelSaysWhatTheHalfTrackHolds) {
    struct Case {
        const char* kind;
        int16_t card, diam;
        const char* label;
    };
    const Case cases[] = {
        {"640 wide: 42 pixels, 4 an arcsecond", 1, 9, "10.5\""},
        {"640 wide, diameter 7: 6 an arcsecond", 1, 7, "7\""},
        {"640 wide, diameter 5: 8 an arcsecond", 1, 5, "5.3\""},
        {"320 wide: 16 pixels, 1 an arcsecond", 5, 9, "16\""},
        {"320 wide, diameter 3: 5 an arcsecond", 5, 3, "3.2\""},
    };
    for (const Case& c : cases) {
        settings.Show_accum_mode = GraphErrorVsT;
        settings.Error_diam = c.diam;
        begin(c.card);
        const TrackLayout& t = track_layout;
        const int y = t.et_half_height + screen_geometry.text_height + 1;
        EXPECT_TRUE(shows_text(t.et_left - 5, t.et_base_x - y, c.label, t.graph_colour)) << c.kind;
        EXPECT_TRUE(shows_text(t.et_left - 5, t.et_base_y - y, c.label, t.graph_colour)) << c.kind;
        // A point of that many arcseconds of error lies on the top tick, or just inside.
        TrackState& s = track_state;
        s.star_x = 50.0;
        s.err_x = -std::atof(c.label) / s.arcsec_per_pixel_x;
        plot_error_time_point();
        EXPECT_NEAR(s.et_points_x[0], t.et_base_x + t.et_half_height, 1) << c.kind;
        erase_error_time();
    }
}

TEST_F(TrackScreenTest, ProfilesOfEqualSumsAreBarsOfHeightOne) {
    settings.Show_accum_mode = GraphHistogram;
    begin(1);
    TrackState& s = track_state;
    for (int32_t& v : s.column_sums) {
        v = 5000;
    }
    for (int32_t& v : s.row_sums) {
        v = 7000;
    }
    draw_profiles();
    const TrackLayout& t = track_layout;
    const int base2 = t.profile_base + t.profile_height + t.row_gap;
    for (const int base : {static_cast<int>(t.profile_base), base2}) {
        for (int i = 0; i < 33; ++i) {
            const int x = t.profile_left + 3 * i;
            EXPECT_EQ(pixel(x, base - 1), t.graph_colour) << i;
            EXPECT_EQ(pixel(x, base - 2), 0) << i;
        }
    }
}

TEST_F(TrackScreenTest, ProfileBarsScaleToTheRangeAndRowsStretchWithAFlooredFraction) {
    EXPECT_EQ(profile_bar_height(100, 100, 50, 85), 1);
    EXPECT_EQ(profile_bar_height(150, 100, 50, 85), 86);
    EXPECT_EQ(profile_bar_height(125, 100, 50, 85), 43);
    // Long runs: sums in the hundreds of millions still give the right bar.
    EXPECT_EQ(profile_bar_height(900000000, 100000000, 800000000, 85), 86);
    int32_t rows[27];
    for (int r = 0; r < 27; ++r) {
        rows[r] = 1000 - r; // falling by 1: the fraction floors to -1
    }
    EXPECT_EQ(stretched_row_sum(rows, 0), 1000);
    EXPECT_EQ(stretched_row_sum(rows, 1), 999); // 1000 + floor(-13 / 16)
    EXPECT_EQ(stretched_row_sum(rows, 32), rows[26]);
    rows[1] = 1016;
    EXPECT_EQ(stretched_row_sum(rows, 1), 1013); // 1000 + 16 x 13 / 16
}

TEST_F(TrackScreenTest, ScatterPointsAtFourPixelsAPixelOfError) {
    settings.Show_accum_mode = GraphXyScatter;
    begin(1);
    TrackState& s = track_state;
    s.star_x = 10.0;
    s.err_x = 2.0;
    s.err_y = -1.0;
    update_accum_graph();
    const TrackLayout& t = track_layout;
    const int cx = t.accum_left + t.accum_width / 2 + 8;
    const int cy = t.accum_top + t.accum_height / 2 - 4; // 127.5 truncated
    EXPECT_EQ(pixel(cx, cy), gr_max_colour());
    EXPECT_EQ(pixel(cx - 2, cy), gr_max_colour());
    EXPECT_EQ(pixel(cx, cy + 2), gr_max_colour());
    s.star_x = -1.0; // no star: no point
    s.err_x = -5.0;
    update_accum_graph();
    EXPECT_EQ(pixel(t.accum_left + t.accum_width / 2 - 20, cy), 0);
}

// The XY Scatter's circle is drawn at the scale of its crosses on every screen: a cycle
// whose error is the circle's radius has its cross on the circle.
TEST_F(TrackScreenTest, ScatterCirclesAtTheScaleOfTheCrosses) {
    for (const int16_t card : {1, 2, 3, 4, 5}) {
        settings.Show_accum_mode = GraphXyScatter;
        begin(card);
        const TrackLayout& t = track_layout;
        const ScreenGeometry& g = screen_geometry;
        const int cx = t.accum_left + t.accum_width / 2;
        const int cy = t.accum_top + t.accum_height / 2;
        int right = cx;
        while (right < t.accum_left + t.accum_width && pixel(right, cy) != gr_max_colour()) {
            ++right;
        }
        int below = cy;
        while (below < t.accum_top + t.accum_height && pixel(cx, below) != gr_max_colour()) {
            ++below;
        }
        // The circle's radius in pixels and lines of error, 4 screen pixels each.
        EXPECT_NEAR(right - cx, 4.0 * track_state.circle_radius_x / g.x_scale, 1.0) << card;
        EXPECT_NEAR(below - cy, 4.0 * track_state.circle_radius_y / g.y_scale, 1.0) << card;
    }
}

TEST_F(TrackScreenTest, GraphKeyCyclesTheKindsAndClearsOnlyAfterAGraph) {
    settings.Show_accum_mode = GraphErrorVsT;
    begin(1);
    const TrackLayout& t = track_layout;
    const int inside_x = t.accum_left + 5;
    const int inside_y = t.accum_top + 5;
    gr_put_pixel(inside_x, inside_y, 7);
    const char* const names[] = {" None", " Integrated", " Histogram", " XY Scatter",
                                 " Error vs T"};
    press('G'); // Error vs T to None: the panel is cleared
    EXPECT_EQ(track_poll_key(), 0);
    EXPECT_EQ(settings.Show_accum_mode, GraphNone);
    EXPECT_EQ(pixel(inside_x, inside_y), 0);
    EXPECT_TRUE(shows_text(t.accum_value_x, t.accum_value_y + 24, names[0]));
    gr_put_pixel(inside_x, inside_y, 7);
    press('g'); // None to Integrated: nothing cleared
    track_poll_key();
    EXPECT_EQ(pixel(inside_x, inside_y), 7);
    for (int16_t kind = GraphHistogram; kind <= GraphErrorVsT; ++kind) {
        press('G');
        track_poll_key();
        EXPECT_EQ(settings.Show_accum_mode, kind);
        EXPECT_TRUE(shows_text(t.accum_value_x, t.accum_value_y + 24, names[kind]));
    }
    EXPECT_EQ(pixel(inside_x, inside_y), 0);
}

TEST_F(TrackScreenTest, KeysOfTheScreen) {
    settings.Show_accum_mode = GraphErrorVsT;
    begin(1);
    TrackState& s = track_state;
    const uint32_t bells = text_screen.bell_count;
    // Extended keys only ring, even the one whose second code is "G" (Home, 71).
    kbd_push_extended(SCAN_HOME);
    EXPECT_EQ(track_poll_key(), 0);
    EXPECT_EQ(settings.Show_accum_mode, GraphErrorVsT);
    press('x');
    EXPECT_EQ(track_poll_key(), 0);
    EXPECT_EQ(text_screen.bell_count, bells + 2);
    // A digit sets the circle's diameter and starts the Error vs T graph afresh.
    s.et_index = 5;
    s.et_points_x[0] = 100;
    press('4');
    track_poll_key();
    EXPECT_EQ(settings.Error_diam, 4);
    EXPECT_EQ(s.et_index, 0);
    EXPECT_EQ(s.et_points_x[0], ERROR_TIME_EMPTY);
    // Space pauses and goes on, with the top line's text.
    press(' ');
    track_poll_key();
    EXPECT_EQ(focus.focus_paused, 1);
    EXPECT_STREQ(focus.focus_message, "AUTOTRACK: Paused");
    EXPECT_EQ(app.status_line_dirty, 1);
    press(' ');
    track_poll_key();
    EXPECT_EQ(focus.focus_paused, 0);
    EXPECT_STREQ(focus.focus_message, "");
    // C clears the statistics and the direction memory.
    s.ring_sum_sq_x = 3.0;
    s.last_dir_x = 0.7;
    s.accum_box[3][3] = 99;
    press('c');
    track_poll_key();
    EXPECT_EQ(s.ring_sum_sq_x, 0.0);
    EXPECT_EQ(s.last_dir_x, 0.0);
    EXPECT_EQ(s.accum_box[3][3], 0);
    // E empties the graph.
    s.et_index = 3;
    press('e');
    track_poll_key();
    EXPECT_EQ(s.et_index, 0);
    EXPECT_EQ(text_screen.bell_count, bells + 2);
    // No key waiting: nothing happens.
    EXPECT_EQ(track_poll_key(), 0);
    // Esc ends the run and forgets the image.
    data_buffer.data_present = 1;
    press(KEY_ESC);
    EXPECT_EQ(track_poll_key(), 1);
    EXPECT_EQ(data_buffer.data_present, 0);
}

} // namespace
