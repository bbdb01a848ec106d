#include "platform/terminal_output.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalGraphicsTest, HalfBlocksCarryTheAveragedTopAndBottomColours) {
    ScreenPicture picture;
    picture.width = 4;
    picture.height = 4;
    // Top half red and black in alternate columns, bottom half blue.
    picture.pixels = {0xFF0000, 0x000000, 0xFF0000, 0x000000, 0xFF0000, 0x000000,
                      0xFF0000, 0x000000, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF,
                      0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF};
    const std::string out = terminal_graphics_frame(picture, 1, 1, 11, "needs the window");
    EXPECT_NE(out.find("\x1b[1;6H"), std::string::npos); // centred in 11 columns
    EXPECT_NE(out.find("\x1b[38;2;127;0;0;48;2;0;0;255m\u2580"), std::string::npos);
    // The note under it, cut so that it cannot wrap and scroll the picture away.
    const std::string note = "\x1b[2;1Hneeds the ";
    EXPECT_EQ(out.substr(out.size() - note.size()), note);
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    // A frame drawn over the last one at the same place does not clear first.
    const std::string over = terminal_graphics_frame(picture, 1, 1, 11, "needs", false);
    EXPECT_EQ(over.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(over.find("\x1b[38;2;127;0;0;48;2;0;0;255m\u2580"), std::string::npos);
}

TEST(TerminalGraphicsTest, PictureKeepsFourToThreeAndLeavesARowForTheNote) {
    struct Case {
        int terminal_columns, terminal_rows, columns, rows;
    };
    const Case cases[] = {{80, 25, 64, 24}, {200, 60, 157, 58}, {40, 50, 40, 15}};
    for (const Case& c : cases) {
        int columns = 0;
        int rows = 0;
        terminal_graphics_size(c.terminal_columns, c.terminal_rows, columns, rows);
        EXPECT_EQ(columns, c.columns) << c.terminal_columns << "x" << c.terminal_rows;
        EXPECT_EQ(rows, c.rows) << c.terminal_columns << "x" << c.terminal_rows;
    }
}

} // namespace
