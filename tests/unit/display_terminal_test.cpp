#include "display/crosshair_view.h"
#include "display/status_blocks.h"
#include "display/view_moves.h"
#include "display_view_support.h"
#include "platform/cp437.h"
#include "platform/font.h"
#include "platform/graphics_text.h"
#include "platform/terminal_graphics.h"
#include "platform/terminal_output.h"
#include "tracking/track_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace display_test;

// The view as lines of text: the characters written, blanks for the picture.
std::vector<std::string> view_text(const GraphicsView& view) {
    std::vector<std::string> lines;
    for (int row = 0; row < view.rows; ++row) {
        std::string line;
        for (int column = 0; column < view.columns; ++column) {
            const char32_t ch = view.at(column, row).ch;
            append_utf8(line, ch == U'\u2580' ? U' ' : ch);
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The lines as one text, a newline between each two.
std::string lines_of(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? "" : "\n") + lines[i];
    return text;
}

// The graphics screen as the terminal front end shows it in a terminal of the size.
GraphicsView view_of_screen(int columns, int rows) {
    GraphicsScreenShown shown;
    graphics_screen_shown(shown);
    GraphicsView view;
    compose_graphics_view(shown, columns, rows, "note under the picture", view);
    return view;
}

class TerminalScreenView : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        if (!font_8x8().loaded)
            GTEST_SKIP() << "console-data fonts are not installed";
    }
    void TearDown() override { reset_program_state(); }
    static void show_crosshair(int16_t card) {
        ASSERT_TRUE(enter_card(card));
        make_known_flux_image();
        data_buffer.data_present = 1;
        std::snprintf(data_buffer.note, sizeof data_buffer.note, "%s",
                      "Picture taken 03/14/26 at 21:07:45");
        render_image();
        draw_picture_stamp();
        app.app_state = Crosshair;
        crosshair_begin();
        draw_key_legend(Crosshair);
    }
};

// The crosshair view of the 640 x 350 screen, where an 80 x 25 terminal has a row for every
// 14 pixels and a column for every 8: the readouts come one to a row (those 8 pixels apart
// on the screen on the rows after), the stamp and the legend at their places. On the
// 320 x 200 screen every text row of the screen is a row of the terminal.
TEST_F(TerminalScreenView, CrosshairReadoutsStampAndLegendAreText) {
    struct Case {
        int16_t card;
        const char* want;
    };
    const Case cases[] = {
        {1, R"(                                             Picture taken 03/14/26 at 21:07:45

Pixel: 96,  83
Value   : 20
Sm-Value: 20.0
Mag.  :99.00
DifMag:99.00
Sep. :   --.--
Angle:   --.--
Boxsize:  5x 5














    Crosshair: Star, Centroid, Background, Toggle box size, +Mag, -Mag, Esc)"},
        {5, R"(                Picture taken 03/14/26 at 21:07:45


       Pixel: 96,  83

       Value   : 20
       Sm-Value: 20.0

       Mag.  :99.00
       DifMag:99.00

       Sep. :   --.--
       Angle:   --.--

       Boxsize:  5x 5








         X-Hair:Star,Cent,Back,Toggle,+M,-M,Esc
)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        show_crosshair(c.card);
        const GraphicsView view = view_of_screen(80, 25);
        EXPECT_EQ(lines_of(view_text(view)), c.want);
        uint32_t colours[256];
        gr_colour_table(colours);
        const GraphicsCell& p = view.at(c.card == 1 ? 0 : 7, c.card == 1 ? 2 : 3);
        EXPECT_EQ(p.ch, U'P');
        EXPECT_EQ(p.foreground, colours[gr_max_colour()]);
        EXPECT_EQ(p.background, 0x000000u); // the letter's own dots do not grey its cell
    }
}

// The colour of the half cell of the view that shows the screen's pixel (x, y); -1 where
// the cell holds text instead (the text over the picture goes first).
int64_t half_cell_at(const GraphicsView& view, int x, int y) {
    const GraphicsPlacement p =
        graphics_placement(gr_max_x() + 1, gr_max_y() + 1, view.columns, view.rows);
    const int half_row = y * 2 * p.rows / (gr_max_y() + 1);
    const GraphicsCell& cell = view.at(p.left + x * p.columns / (gr_max_x() + 1), half_row / 2);
    if (cell.ch != U' ' && cell.ch != U'\u2580')
        return -1;
    return half_row % 2 == 0 && cell.ch != U' ' ? cell.foreground : cell.background;
}

// The cross shows in the terminal as the boxes do: its guide lines across the image are
// white in every half cell they cross over the dark sky, on both screens and in a small and
// a large terminal, and they follow the cross when it moves.
TEST_F(TerminalScreenView, TheCrossShowsAsItsLinesAcrossThePicture) {
    for (const int16_t card : {1, 5}) {
        for (const auto& [columns, rows] : {std::pair{80, 25}, {200, 60}}) {
            SCOPED_TRACE(testing::Message() << "card " << card << ", " << columns << "x" << rows);
            reset_program_state();
            show_crosshair(card);
            move_cross(MoveLeft, 15);
            const GraphicsView view = view_of_screen(columns, rows);
            const ScreenGeometry& g = screen_geometry;
            const int u = g.y_scale;
            const int gx = app.crosshair_x * g.x_scale + g.image_left + (u - 1) / 2;
            const int gy = app.crosshair_line * g.y_scale + g.image_top + (u - 1) / 2;
            const int clear_of_the_cross = 6 * u + 16; // the gap and a cell or two of the view
            int white = 0;
            int crossed = 0;
            auto count = [&](int x, int y) {
                const int64_t half = half_cell_at(view, x, y);
                crossed += half >= 0 ? 1 : 0;
                white += half == 0xFFFFFF ? 1 : 0;
            };
            for (int x = g.image_left; x < g.image_left + 192 * g.x_scale; ++x) {
                if (std::abs(x - gx) > clear_of_the_cross)
                    count(x, gy);
            }
            for (int y = g.image_top; y < g.image_top + 165 * g.y_scale; ++y) {
                if (std::abs(y - gy) > clear_of_the_cross)
                    count(gx, y);
            }
            EXPECT_GT(crossed, 250); // nearly all of both lines
            EXPECT_EQ(white, crossed);
            EXPECT_NE(half_cell_at(view, gx + 15 * g.x_scale, gy - 20 * u), 0xFFFFFF)
                << "the line where the cross was is gone";
        }
    }
}

// The readouts follow the cross: the photometry is blanked while it moves and comes once it
// rests, and in a terminal of the same size only the cells that changed are sent again.
TEST_F(TerminalScreenView, ReadoutsFollowTheCrossAndOnlyTheirCellsAreSentAgain) {
    plat_use_fake_clock();
    app.crosshair_x = STAR_B.x - 5;
    app.crosshair_line = STAR_B.line;
    data_buffer.exposure_time = 1000;
    data_buffer.response_area = 25000.0f;
    show_crosshair(1);
    const std::string off_the_star = view_text(view_of_screen(80, 25))[5];
    move_cross(MoveRight, 5);
    const GraphicsView moving = view_of_screen(80, 25);
    EXPECT_EQ(view_text(moving)[2], "Pixel:121, 101");
    EXPECT_EQ(view_text(moving)[3], "Value   :180");
    EXPECT_EQ(view_text(moving)[5], "Mag.  :");
    pass_ticks(PHOTOMETRY_DELAY_TICKS);
    crosshair_poll();
    const GraphicsView rested = view_of_screen(80, 25);
    char magnitude[16];
    format_magnitude(crosshair.shown.magnitude, magnitude);
    EXPECT_EQ(view_text(rested)[5], std::string("Mag.  :") + magnitude);
    EXPECT_NE(view_text(rested)[5], off_the_star);
    const std::string update = graphics_view_update(&moving, rested);
    EXPECT_EQ(update.find("\x1b[2J"), std::string::npos);
    const std::string value =
        std::string(magnitude).substr(std::string(magnitude).find_first_not_of(' '));
    EXPECT_NE(update.find(value), std::string::npos);
    EXPECT_EQ(update.find("Crosshair:"), std::string::npos); // the legend did not change
    EXPECT_LT(update.size(), graphics_view_update(nullptr, rested).size() / 10);
}

TEST_F(TerminalScreenView, AutoguidingPanelValuesAreText) {
    ASSERT_TRUE(enter_card(1));
    app.app_state = AutoTrack;
    track_screen_begin();
    TrackState& s = track_state;
    s.star_x = 16.0;
    s.err_x = 0.4 / s.arcsec_per_pixel_x;
    s.err_y = -0.1 / s.arcsec_per_pixel_y;
    s.corr_x = 0.39;
    s.corr_y = 0.1;
    s.start_brightness = 1382;
    s.brightness = 1336;
    s.seeing_x = 4.8;
    s.seeing_y = 4.2;
    draw_panel_values();
    const std::vector<std::string> text = view_text(view_of_screen(80, 25));
    const std::vector<std::string> want = {
        "              Inst. X     Y                        Accm. X     Y",
        "              Err:  0.4  -0.1                      Avg:  0.0   0.0",
        "              Cor: 0.39  0.10                      Rms:  0.0   0.0",
        "              Brt start: 1382                      See:  4.8   4.2",
        "              Brt now:   1336                      Grf: Integrated",
    };
    EXPECT_EQ(std::vector<std::string>(text.begin() + 17, text.begin() + 22), want);
    EXPECT_EQ(text[1], "               Instantaneous                         Accumulated");
    EXPECT_EQ(text[24], "                    AutoTrack:0-9,Clear,Erase,Graph,Zoom,Esc");
}

// However small the terminal, the view stays inside it, with what text has room.
TEST_F(TerminalScreenView, ASmallTerminalGetsWhatFits) {
    show_crosshair(1);
    for (const auto& [columns, rows] : {std::pair{40, 10}, {80, 5}, {1, 1}, {12, 3}}) {
        SCOPED_TRACE(testing::Message() << columns << "x" << rows);
        const GraphicsView view = view_of_screen(columns, rows);
        EXPECT_EQ(view.cells.size(), static_cast<size_t>(columns * rows));
        const std::vector<std::string> text = view_text(view);
        EXPECT_EQ(static_cast<int>(text.size()), rows);
    }
    const std::vector<std::string> text = view_text(view_of_screen(40, 10));
    EXPECT_EQ(text[0].substr(text[0].find('P')), "Picture taken 03/14/26 at 21:07:45");
    EXPECT_EQ(text[9], "Crosshair: Star, Centroid, Background, T");
}

TEST(TerminalGraphicsTest, PictureSizeFollowsTheTerminal) {
    struct Case {
        int width, height, terminal_columns, terminal_rows;
        GraphicsPlacement want;
        const char* rule;
    };
    const Case cases[] = {
        {640, 350, 80, 25, {0, 80, 25, false}, "a column for each 8 pixels"},
        {320, 200, 80, 25, {7, 66, 25, false}, "4:3, and a row for each 8 pixels"},
        {640, 350, 100, 40, {0, 100, 40, false}, "every row"},
        {640, 350, 200, 60, {21, 157, 59, true}, "4:3, and a row for the note"},
        {640, 350, 200, 50, {35, 130, 49, true}, "4:3, and a row for the note"},
        {320, 200, 80, 100, {0, 80, 30, true}, "4:3 once each text row has a row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " in " << c.terminal_columns << "x"
                     << c.terminal_rows << ": " << c.rule);
        const GraphicsPlacement p =
            graphics_placement(c.width, c.height, c.terminal_columns, c.terminal_rows);
        EXPECT_EQ(p.left, c.want.left);
        EXPECT_EQ(p.columns, c.want.columns);
        EXPECT_EQ(p.rows, c.want.rows);
        EXPECT_EQ(p.note, c.want.note);
    }
}

// A screen of width x height pixels of one colour.
GraphicsScreenShown plain_screen(int width, int height, uint32_t colour) {
    GraphicsScreenShown shown;
    shown.picture.width = width;
    shown.picture.height = height;
    shown.picture.pixels.assign(static_cast<size_t>(width * height), colour);
    return shown;
}

TEST(TerminalGraphicsTest, HalfBlocksCarryTheAveragedTopAndBottomColours) {
    GraphicsScreenShown shown = plain_screen(4, 4, 0x0000FF);
    // Top half red and black in alternate columns, bottom half blue.
    for (int i = 0; i < 8; ++i)
        shown.picture.pixels[static_cast<size_t>(i)] = i % 2 == 0 ? 0xFF0000 : 0x000000;
    GraphicsView view;
    compose_graphics_view(shown, 11, 2, "needs the window", view);
    // 4:3 in one row is two columns, centred in eleven.
    EXPECT_EQ(view.at(4, 0), (GraphicsCell{U'\u2580', 0x7F0000, 0x0000FF}));
    EXPECT_EQ(view.at(5, 0), (GraphicsCell{U'\u2580', 0x7F0000, 0x0000FF}));
    EXPECT_EQ(view.at(3, 0).ch, U' ');
    // The note under it, cut so that it cannot wrap and scroll the picture away.
    EXPECT_EQ(view_text(view)[1], "needs the");
    // A picture of one colour is blanks in it.
    shown = plain_screen(4, 4, 0x333333);
    compose_graphics_view(shown, 11, 2, "", view);
    EXPECT_EQ(view.at(4, 0), (GraphicsCell{U' ', 0x333333, 0x333333}));
}

TEST(TerminalGraphicsTest, TextOverALightPictureGetsADarkCell) {
    GraphicsScreenShown shown = plain_screen(64, 64, 0xFFFFFF);
    shown.colours[1] = 0xEEEEEE;
    shown.colours[2] = 0x000080;
    shown.text = {{0, 0, 'a', 1}, {0, 32, 'b', 2}};
    GraphicsView view;
    compose_graphics_view(shown, 8, 9, "", view);
    EXPECT_EQ(view.at(0, 0), (GraphicsCell{U'a', 0xEEEEEE, 0x000000}));
    EXPECT_EQ(view.at(0, 4), (GraphicsCell{U'b', 0x000080, 0xFFFFFF})); // dark on light reads
}

// A one-pixel line that the average of a cell would lose shows in the half cells it runs
// through, white over the dark part of the picture and black over the light part.
TEST(TerminalGraphicsTest, AMarkShowsInEveryHalfCellItCrosses) {
    GraphicsScreenShown shown = plain_screen(64, 64, 0x404040);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x)
            shown.picture.pixels[static_cast<size_t>(y * 64 + x)] = 0xFFFFFF;
    for (int16_t x = 0; x < 64; ++x)
        shown.marks.push_back({x, 10}); // 8 x 8 cells of 8 x 4 pixel halves
    GraphicsView view;
    compose_graphics_view(shown, 8, 9, "", view);
    for (int column = 0; column < 8; ++column) {
        SCOPED_TRACE(column);
        const uint32_t under = column < 4 ? 0xFFFFFF : 0x404040;
        EXPECT_EQ(view.at(column, 1),
                  (GraphicsCell{U'\u2580', column < 4 ? 0u : 0xFFFFFFu, under}));
        EXPECT_EQ(view.at(column, 2), (GraphicsCell{U' ', under, under}));
    }
}

// A screen of reds only (NiteVision) stays red in the terminal: its text is not turned grey
// where it is lifted from the dark picture, and its marks are in its lightest red, not white
// (black over its bright parts).
TEST(TerminalGraphicsTest, AScreenOfRedsOnlyKeepsItsTextAndMarksRed) {
    GraphicsScreenShown shown = plain_screen(64, 64, 0x200000);
    for (int y = 32; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            shown.picture.pixels[static_cast<size_t>(y * 64 + x)] = 0xFC0000;
    shown.colours[1] = 0x200000;
    shown.colours[2] = 0x540000; // dark red text
    shown.colours[3] = 0xFC0000; // the lightest red
    shown.text = {{0, 0, 'a', 2}, {16, 0, 'b', 0}};
    for (int16_t x = 8; x < 64; ++x) {
        shown.marks.push_back({x, 10});
        shown.marks.push_back({x, 40});
    }
    GraphicsView view;
    compose_graphics_view(shown, 8, 9, "", view);
    EXPECT_EQ(view.at(0, 0), (GraphicsCell{U'a', 0xAA0000, 0x000000}));
    EXPECT_EQ(view.at(2, 0), (GraphicsCell{U'b', 0xAAAAAA, 0x000000})); // black text: grey
    EXPECT_EQ(view.at(4, 1), (GraphicsCell{U'\u2580', 0xFC0000, 0x200000}));
    EXPECT_EQ(view.at(4, 5), (GraphicsCell{U'\u2580', 0x000000, 0xFC0000}));
}

// A picture of the view: each cell 8 x 16 dots, a half block its two colours one above the
// other, a character its font's dots in its colour.
TEST(TerminalGraphicsTest, APictureOfTheViewDrawsEachCellInEightBySixteenDots) {
    if (!font_8x16().loaded)
        GTEST_SKIP() << "console-data fonts are not installed";
    GraphicsView view;
    view.columns = 2;
    view.rows = 1;
    view.cells = {{U'\u2580', 0xFF0000, 0x0000FF}, {U'|', 0xFFFFFF, 0x000000}};
    ScreenPicture picture;
    picture_of_graphics_view(view, picture);
    ASSERT_EQ(picture.width, 16);
    ASSERT_EQ(picture.height, 16);
    auto at = [&](int x, int y) { return picture.pixels[static_cast<size_t>(y * 16 + x)]; };
    EXPECT_EQ(at(0, 0), 0xFF0000u);
    EXPECT_EQ(at(7, 7), 0xFF0000u);
    EXPECT_EQ(at(0, 8), 0x0000FFu);
    EXPECT_EQ(at(7, 15), 0x0000FFu);
    int dots = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x) {
            EXPECT_TRUE(at(x, y) == 0xFFFFFFu || at(x, y) == 0u);
            dots += at(x, y) == 0xFFFFFFu ? 1 : 0;
        }
    EXPECT_GT(dots, 8); // a bar down the cell
    EXPECT_LT(dots, 64);
}

TEST(TerminalGraphicsTest, AnUpdateSendsOnlyTheCellsThatChanged) {
    GraphicsView before;
    before.columns = 3;
    before.rows = 2;
    before.cells.assign(6, GraphicsCell{});
    GraphicsView after = before;
    after.at(1, 1) = {U'x', 0xFF0000, 0x00FF00};
    EXPECT_EQ(graphics_view_update(&before, after),
              "\x1b[?25l\x1b[2;2H\x1b[38;2;255;0;0;48;2;0;255;0mx\x1b[0m");
    // A first view, or one of another size, clears the terminal and draws every cell.
    const std::string whole = graphics_view_update(nullptr, after);
    EXPECT_EQ(whole.rfind("\x1b[?25l\x1b[0m\x1b[2J\x1b[1;1H", 0), 0u);
    EXPECT_NE(whole.find("   \x1b[2;1H \x1b[38;2;255;0;0;48;2;0;255;0mx"), std::string::npos);
    // A blank sends only its background: the colour of the letter after it is still sent.
    after.at(0, 1) = {U' ', 0xFF0000, 0x00FF00};
    EXPECT_EQ(graphics_view_update(&before, after),
              "\x1b[?25l\x1b[2;1H\x1b[48;2;0;255;0m \x1b[38;2;255;0;0mx\x1b[0m");
    GraphicsView wider = after;
    wider.columns = 2;
    wider.rows = 3;
    EXPECT_NE(graphics_view_update(&after, wider).find("\x1b[2J"), std::string::npos);
}

// The lines of a "too small" notice: the text after each cursor move to column 1.
std::vector<std::string> notice_lines(const std::string& frame, std::vector<int>& rows) {
    std::vector<std::string> lines;
    size_t at = frame.find("\x1b[2J");
    while ((at = frame.find("\x1b[", at + 1)) != std::string::npos) {
        const size_t h = frame.find("H", at);
        const std::string move = frame.substr(at + 2, h - at - 2);
        const size_t next = frame.find("\x1b[", h);
        rows.push_back(std::stoi(move.substr(0, move.find(';'))));
        lines.push_back(frame.substr(h + 1, next == std::string::npos ? next : next - h - 1));
        at = h;
    }
    return lines;
}

TEST(TerminalTextTest, TooSmallATerminalShowsWhatItNeedsWithinItsSize) {
    struct Case {
        int columns, rows;
    };
    for (const Case c : {Case{60, 20}, Case{79, 25}, Case{80, 24}, Case{12, 3}}) {
        const std::string frame = terminal_too_small_frame(c.columns, c.rows);
        std::vector<int> rows;
        const std::vector<std::string> lines = notice_lines(frame, rows);
        ASSERT_FALSE(lines.empty());
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(static_cast<int>(lines[i].size()), c.columns) << lines[i];
            EXPECT_LE(rows[i], c.rows);
            text += lines[i] + " ";
        }
        if (c.columns >= 40) {
            const std::string size = std::to_string(c.columns) + " x " + std::to_string(c.rows);
            EXPECT_NE(text.find("at least 80 x 25"), std::string::npos) << text;
            EXPECT_NE(text.find(size), std::string::npos) << text;
        }
    }
}

} // namespace
