#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/terminal_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds the bytes all at the same instant, then lets the lone-Esc time pass.
std::vector<KeyEvent> decode(const std::string& bytes) {
    KeyDecoder decoder;
    std::vector<KeyEvent> out;
    for (char c : bytes) {
        key_decoder_feed(decoder, static_cast<uint8_t>(c), 1000, out);
    }
    key_decoder_tick(decoder, 1000 + LONE_ESC_MS, out);
    return out;
}

KeyEvent ext(uint8_t scan) { return {0, scan, false}; }
KeyEvent chr(uint8_t ascii) { return {ascii, 0, false}; }
const KeyEvent ESC = {KEY_ESC, 0x01, false};

struct KeyCase {
    const char* name;
    std::string bytes;
    std::vector<KeyEvent> keys;
};

class TerminalKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeyTest, BecomesBiosCodes) { EXPECT_EQ(decode(GetParam().bytes), GetParam().keys); }

INSTANTIATE_TEST_SUITE_P(
    Sequences, TerminalKeyTest,
    ::testing::Values(
        KeyCase{"up", "\x1b[A", {ext(SCAN_UP)}}, KeyCase{"down", "\x1b[B", {ext(SCAN_DOWN)}},
        KeyCase{"right", "\x1b[C", {ext(SCAN_RIGHT)}}, KeyCase{"left", "\x1b[D", {ext(SCAN_LEFT)}},
        KeyCase{"up_application_mode", "\x1bOA", {ext(SCAN_UP)}},
        KeyCase{"home", "\x1b[1~", {ext(SCAN_HOME)}},
        KeyCase{"home_ss3", "\x1bOH", {ext(SCAN_HOME)}}, KeyCase{"end", "\x1b[4~", {ext(SCAN_END)}},
        KeyCase{"end_ss3", "\x1bOF", {ext(SCAN_END)}},
        KeyCase{"page_up", "\x1b[5~", {ext(SCAN_PAGE_UP)}},
        KeyCase{"page_down", "\x1b[6~", {ext(SCAN_PAGE_DOWN)}},
        KeyCase{"insert", "\x1b[2~", {ext(SCAN_INSERT)}},
        KeyCase{"delete", "\x1b[3~", {ext(SCAN_DELETE)}},
        KeyCase{"shift_tab", "\x1b[Z", {ext(SCAN_SHIFT_TAB)}}, KeyCase{"f1", "\x1bOP", {ext(59)}},
        KeyCase{"f4", "\x1bOS", {ext(62)}}, KeyCase{"f5", "\x1b[15~", {ext(63)}},
        KeyCase{"f10", "\x1b[21~", {ext(68)}}, KeyCase{"f1_linux_console", "\x1b[[A", {ext(59)}},
        KeyCase{"alt_up_keeps_the_arrow", "\x1b[1;3A", {ext(SCAN_UP)}},
        KeyCase{"ctrl_delete_keeps_delete", "\x1b[3;5~", {ext(SCAN_DELETE)}},
        KeyCase{"alt_x", "\x1bx", {ext(0x2D)}},
        KeyCase{"alt_shift_e",
                "\x1b"
                "E",
                {ext(0x12)}},
        KeyCase{"lone_esc", "\x1b", {ESC}}, KeyCase{"esc_esc", "\x1b\x1b", {ESC, ESC}},
        KeyCase{"esc_then_digit",
                "\x1b"
                "5",
                {ESC, chr('5')}},
        KeyCase{"unknown_sequence_dropped", "\x1b[99~q", {chr('q')}},
        KeyCase{"enter", "\r", {chr(KEY_ENTER)}}, KeyCase{"tab", "\t", {chr(KEY_TAB)}},
        KeyCase{"backspace_del", "\x7f", {{KEY_BACKSPACE, 0x0E, false}}},
        KeyCase{"ctrl_c_is_break", "\x03", {{0, 0, true}}},
        KeyCase{"utf8_to_code_page", "\xc3\xbc", {chr(0x81)}}, // u with diaeresis
        KeyCase{"letters", "Gq", {chr('G'), chr('q')}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalKeyTiming, LoneEscIsUndecidedUntilItsTimeIsUp) {
    KeyDecoder decoder;
    std::vector<KeyEvent> out;
    key_decoder_feed(decoder, KEY_ESC, 100, out);
    key_decoder_tick(decoder, 100 + LONE_ESC_MS - 1, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(key_decoder_waiting(decoder));
    key_decoder_tick(decoder, 100 + LONE_ESC_MS, out);
    EXPECT_EQ(out, std::vector<KeyEvent>{ESC});
    // A letter arriving after the Esc was decided is a plain letter, not Alt+letter.
    key_decoder_feed(decoder, 'x', 200, out);
    EXPECT_EQ(out.back(), chr('x'));
}

TEST(TerminalOutput, PcColoursBecomeAnsiColoursWithBrightBackgrounds) {
    EXPECT_EQ(ansi_colour(1), 4);   // blue
    EXPECT_EQ(ansi_colour(4), 1);   // red
    EXPECT_EQ(ansi_colour(6), 3);   // brown
    EXPECT_EQ(ansi_colour(12), 9);  // light red
    EXPECT_EQ(ansi_colour(15), 15); // white
    TextScreen screen;
    screen.cells[0][0] = {0xC9, 0xCE}; // double frame corner, yellow on light red
    const std::string out = terminal_update(nullptr, picture_from_text_screen(screen));
    EXPECT_NE(out.find("\x1b[1;1H\x1b[0;38;5;11;48;5;9m\xe2\x95\x94"), std::string::npos);
}

TEST(TerminalOutput, UpdateWritesOnlyChangedCells) {
    TextScreen screen;
    screen.cursor_start |= CURSOR_OFF_BIT;
    const TerminalPicture before = picture_from_text_screen(screen);
    screen.cells[24][79] = {'Z', 0x1F};
    const std::string out = terminal_update(&before, picture_from_text_screen(screen));
    EXPECT_EQ(out, "\x1b[?25l\x1b[25;80H\x1b[0;38;5;15;48;5;4mZ");
}

} // namespace
