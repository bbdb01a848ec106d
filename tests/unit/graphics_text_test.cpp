// The records of the text and of the exclusive-or marks on the graphics screen: what they
// hold after text or a mark is drawn, drawn over, hidden by other drawing, shown again, and
// after the screen is cleared or left.
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/graphics_marks.h"
#include "platform/graphics_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

class GraphicsTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gr_reset();
        if (!font_8x8().loaded)
            GTEST_SKIP() << "console-data fonts are not installed";
        gr_init(GR_VGA, GR_VGA_MED, "");
        ASSERT_EQ(gr_result(), GR_OK);
    }
    void TearDown() override { gr_reset(); }
};

// The characters shown, as "x,y:text" runs of characters 8 pixels apart on one row.
std::string shown() {
    std::vector<GraphicsTextChar> chars;
    graphics_text_shown(chars);
    std::string out;
    for (size_t i = 0; i < chars.size(); ++i) {
        const GraphicsTextChar& c = chars[i];
        const bool follows =
            i > 0 && chars[i - 1].y == c.y && chars[i - 1].x + 8 == c.x && !out.empty();
        if (!follows) {
            out += (out.empty() ? "" : " ") + std::to_string(c.x) + "," + std::to_string(c.y) + ":";
        }
        out += static_cast<char>(c.ch);
    }
    return out;
}

TEST_F(GraphicsTextTest, DrawnTextIsKeptWithItsPlaceAndColour) {
    gr_set_colour(14);
    gr_out_text(16, 24, "Ab c");
    std::vector<GraphicsTextChar> chars;
    graphics_text_shown(chars);
    const std::vector<GraphicsTextChar> want = {
        {16, 24, 'A', 14}, {24, 24, 'b', 14}, {32, 24, ' ', 14}, {40, 24, 'c', 14}};
    EXPECT_EQ(chars, want);
    // Text in a colour beyond the mode's is kept in the colour the screen shows.
    gr_set_colour(0x1F);
    gr_out_text(16, 40, "Z");
    graphics_text_shown(chars);
    EXPECT_EQ(chars.back().colour, 15);
}

// What later drawing does to "HELLO" at (80, 80), its cells from x = 80 to 119.
TEST_F(GraphicsTextTest, DrawingOverTextHidesWhatItChangesAndNothingElse) {
    struct Case {
        const char* name;
        std::function<void()> draw;
        const char* shown;
    };
    const Case cases[] = {
        {"nothing", [] {}, "80,80:HELLO"},
        {"a bar over the third character",
         [] {
             gr_set_fill_style(GR_EMPTY_FILL, 0);
             gr_bar(96, 78, 103, 90);
         },
         "80,80:HE 104,80:LO"},
        {"a clear that changes no pixel (the empty row under the text)",
         [] {
             gr_set_fill_style(GR_EMPTY_FILL, 0);
             gr_bar(70, 88, 130, 95);
         },
         "80,80:HELLO"},
        {"a coloured bar under the text, touching its last dot row",
         [] {
             gr_set_fill_style(GR_SOLID_FILL, 4);
             gr_bar(70, 87, 130, 95);
         },
         ""},
        {"text drawn 4 pixels to the right", [] { gr_out_text(84, 80, "WORLD"); }, "84,80:WORLD"},
        {"text drawn on the row below", [] { gr_out_text(80, 88, "ab"); }, "80,80:HELLO 80,88:ab"},
        {"spaces drawn over it (they draw nothing)", [] { gr_out_text(80, 80, "  x"); },
         "80,80:HE 104,80:LO 96,80:x"},
        {"a pixel written straight into a row",
         [] {
             gr_row(85)[90] = 9;
             gr_touch();
         },
         "80,80:H 96,80:LLO"},
        {"a black block put over the first two",
         [] {
             ScreenBlock block;
             gr_get_image(0, 0, 15, 7, block);
             gr_put_image(80, 80, block);
         },
         "96,80:LLO"},
        {"a line drawn across and drawn again in exclusive-or",
         [] {
             gr_set_write_mode(GR_XOR_PUT);
             gr_line(60, 84, 140, 84);
             gr_line(60, 84, 140, 84);
             gr_set_write_mode(GR_COPY_PUT);
         },
         "80,80:HELLO"},
        {"the same text drawn again in place", [] { gr_out_text(80, 80, "HELLO"); }, "80,80:HELLO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gr_set_mode(GR_VGA_MED);
        gr_set_colour(15);
        gr_out_text(80, 80, "HELLO");
        c.draw();
        EXPECT_EQ(shown(), c.shown);
    }
}

TEST_F(GraphicsTextTest, ANewModeAndTheTextScreenClearTheRecord) {
    gr_out_text(0, 0, "Peak: 82");
    gr_set_mode(GR_VGA_MED);
    EXPECT_EQ(graphics_text_kept(), 0u);
    gr_out_text(0, 0, "Peak: 82");
    gr_restore_text_mode();
    EXPECT_EQ(graphics_text_kept(), 0u);
    EXPECT_EQ(shown(), "");
    gr_init(GR_VGA, GR_VGA_MED, "");
    gr_out_text(0, 0, "Peak");
    gr_close();
    EXPECT_EQ(graphics_text_kept(), 0u);
}

// A readout cleared and drawn again at every step of a long session keeps the record at
// the readout's size.
TEST_F(GraphicsTextTest, AReadoutRedrawnForeverDoesNotGrowTheRecord) {
    char text[16];
    for (int i = 0; i < 2000; ++i) {
        gr_set_fill_style(GR_EMPTY_FILL, 0);
        gr_bar(48, 40, 120, 48);
        std::snprintf(text, sizeof text, "%3d, %3d", i % 192, i % 165);
        gr_out_text(48, 40, text);
        gr_out_text(0, 40, "Pixel:");
    }
    EXPECT_EQ(graphics_text_kept(), 14u);
    EXPECT_EQ(shown(), "48,40: 79,  19 0,40:Pixel:");
}

// An outline of four exclusive-or lines, as a box moved over the picture is drawn.
void xor_box(int x, int y, int width, int height) {
    gr_set_write_mode(GR_XOR_PUT);
    gr_move_to(x, y);
    gr_line_rel(width, 0);
    gr_line_rel(0, height);
    gr_line_rel(-width, 0);
    gr_line_rel(0, -height);
    gr_set_write_mode(GR_COPY_PUT);
}

std::vector<MarkPoint> marks_shown() {
    std::vector<MarkPoint> points;
    graphics_marks_shown(points);
    std::sort(points.begin(), points.end());
    return points;
}

// The pixels of a box's outline.
std::vector<MarkPoint> outline(int x, int y, int width, int height) {
    std::vector<MarkPoint> points;
    for (int dx = 0; dx <= width; ++dx) {
        points.push_back({static_cast<int16_t>(x + dx), static_cast<int16_t>(y)});
        points.push_back({static_cast<int16_t>(x + dx), static_cast<int16_t>(y + height)});
    }
    for (int dy = 1; dy < height; ++dy) {
        points.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y + dy)});
        points.push_back({static_cast<int16_t>(x + width), static_cast<int16_t>(y + dy)});
    }
    std::sort(points.begin(), points.end());
    return points;
}

TEST_F(GraphicsTextTest, AnExclusiveOrBoxIsAMarkUntilItIsDrawnAgainOrDrawnOver) {
    gr_set_colour(15);
    xor_box(100, 50, 20, 10);
    EXPECT_EQ(marks_shown(), outline(100, 50, 20, 10));
    // Moved: erased where it was, drawn where it goes.
    xor_box(100, 50, 20, 10);
    xor_box(105, 52, 20, 10);
    EXPECT_EQ(marks_shown(), outline(105, 52, 20, 10));
    EXPECT_EQ(graphics_marks_kept(), 4u);
    // A line across it changes two of its pixels, and it two of the line's: both are shown.
    gr_set_write_mode(GR_XOR_PUT);
    gr_line(110, 40, 110, 80);
    EXPECT_EQ(marks_shown().size(), outline(105, 52, 20, 10).size() + 41);
    gr_line(110, 40, 110, 80);
    gr_set_write_mode(GR_COPY_PUT);
    EXPECT_EQ(marks_shown(), outline(105, 52, 20, 10));
    // The picture drawn again under it hides it, and drawing it "again" then shows it.
    gr_set_fill_style(GR_SOLID_FILL, 3);
    gr_bar(0, 0, 200, 100);
    EXPECT_EQ(marks_shown(), std::vector<MarkPoint>{});
    xor_box(105, 52, 20, 10);
    EXPECT_EQ(marks_shown(), outline(105, 52, 20, 10));
    // An outline of gr_rectangle in exclusive-or mode is one mark too.
    gr_set_write_mode(GR_XOR_PUT);
    gr_rectangle(10, 10, 30, 20);
    gr_set_write_mode(GR_COPY_PUT);
    EXPECT_EQ(marks_shown().size(),
              outline(105, 52, 20, 10).size() + outline(10, 10, 20, 10).size());
    gr_set_write_mode(GR_XOR_PUT);
    gr_rectangle(10, 10, 30, 20);
    gr_set_write_mode(GR_COPY_PUT);
    EXPECT_EQ(marks_shown(), outline(105, 52, 20, 10));
    // Lines in copy mode and a new mode are no marks.
    gr_line(0, 0, 50, 50);
    EXPECT_EQ(marks_shown(), outline(105, 52, 20, 10));
    gr_set_mode(GR_VGA_MED);
    EXPECT_EQ(graphics_marks_kept(), 0u);
}

} // namespace
