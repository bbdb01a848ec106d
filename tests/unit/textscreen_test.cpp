#include "platform/cp437.h"
#include "platform/frontend.h"
#include "platform/textscreen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class TextScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        frontend_install(nullptr);
        con_reset();
    }
};

TEST_F(TextScreenTest, OutputAtTheCursorUsesTheAttributeWrapsAndScrolls) {
    con_set_foreground(14);
    con_set_background(1);
    con_goto(79, 24);
    // "b" fills the row and wraps to row 25; "\r" goes back to its start; "\n" on the last
    // row scrolls the screen up one row, keeping the column.
    con_puts("ab\rc\nd");
    EXPECT_EQ(con_cell(79, 23).ch, 'a');
    EXPECT_EQ(con_cell(79, 23).attr, 0x1E);
    EXPECT_EQ(con_cell(80, 23).ch, 'b');
    EXPECT_EQ(con_cell(1, 24).ch, 'c');
    EXPECT_EQ(con_cell(2, 25).ch, 'd');
    EXPECT_EQ(con_cell(1, 25).attr, 0x1E); // the new row is blank in the current attribute
    EXPECT_EQ(con_column(), 3);
    EXPECT_EQ(con_row(), 25);
}

TEST_F(TextScreenTest, SavedRectangleComesBackExactly) {
    for (int row = 1; row <= TEXT_ROWS; ++row) {
        for (int column = 1; column <= TEXT_COLUMNS; ++column) {
            con_put_cell(column, row, static_cast<uint8_t>(column + row),
                         static_cast<uint8_t>(row));
        }
    }
    std::vector<TextCell> saved(71 * 6);
    ASSERT_TRUE(con_save_rect(5, 3, 75, 8, saved.data()));
    con_set_attribute(0x70);
    con_clear();
    ASSERT_TRUE(con_restore_rect(5, 3, 75, 8, saved.data()));
    EXPECT_EQ(con_cell(5, 3).ch, 8);
    EXPECT_EQ(con_cell(75, 8).attr, 8);
    EXPECT_EQ(con_cell(4, 3).ch, ' '); // outside the rectangle: cleared
    EXPECT_FALSE(con_save_rect(70, 1, 81, 2, saved.data()));
}

TEST_F(TextScreenTest, BellIsCountedAndWritesNoCell) {
    con_goto(1, 1);
    con_puts("\aX");
    EXPECT_EQ(text_screen.bell_count, 1u);
    EXPECT_EQ(con_cell(1, 1).ch, 'X');
}

TEST_F(TextScreenTest, ParkedCursorIsBelowTheScreen) {
    con_goto(1, 26);
    EXPECT_EQ(con_row(), 26);
    EXPECT_FALSE(con_cursor_visible());
    con_goto(1, 27); // not a position: ignored
    EXPECT_EQ(con_row(), 26);
}

TEST(CodePage437, FramesArrowsAndPicturesBecomeUnicode) {
    std::string text;
    for (uint8_t ch : {0xC9, 0xCD, 0xBB, 0xB3, 0x18, 0x1A, 0x01, 0x7F, 0xDB, 0xB0, 0xE1, 0x41}) {
        append_utf8(text, cp437_to_unicode(ch));
    }
    EXPECT_EQ(text, "╔═╗│↑→☺⌂█░ßA");
}

} // namespace
