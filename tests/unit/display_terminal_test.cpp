#include "platform/terminal_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
