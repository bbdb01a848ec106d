#include "textui/status_messages.h"
#include "textui/wrap_text.h"
#include "textui_fixture.h"

#include "core/timing.h"

#include <cstring>
#include <vector>

namespace {

using TextScreenConventions = TextUiTest;

TEST_F(TextScreenConventions, ColourSchemesGiveTheirThirteenRoles) {
    struct Row {
        int scheme;
        TextColours roles;
    };
    // screen text/back, status, menu back/text/hotkey, select back/text, dialog back/text,
    // pull-down back/text/hotkey.
    const Row rows[] = {
        {0, {15, 1, 7, 7, 0, 4, 0, 15, 7, 0, 7, 0, 4}},
        {1, {15, 0, 7, 0, 7, 15, 7, 0, 0, 7, 0, 7, 15}},
        {2, {12, 0, 4, 0, 4, 5, 4, 0, 0, 4, 0, 4, 5}},
    };
    for (const Row& row : rows) {
        settings.Color_display = static_cast<int16_t>(row.scheme);
        set_colour_scheme();
        EXPECT_EQ(std::memcmp(&text_colours, &row.roles, sizeof row.roles), 0)
            << "scheme " << row.scheme;
    }
    // A number that names no scheme leaves the roles as they were.
    settings.Color_display = 3;
    set_colour_scheme();
    EXPECT_EQ(std::memcmp(&text_colours, &rows[2].roles, sizeof rows[2].roles), 0);
}

TEST_F(TextScreenConventions, StartTextModeDecidesTheModeAndTheScheme) {
    struct Row {
        int start_mode, mode_after, scheme_after;
    };
    const Row rows[] = {
        {TEXT_MODE_BW40, TEXT_MODE_BW80, 1}, {TEXT_MODE_C40, TEXT_MODE_C80, 0},
        {TEXT_MODE_BW80, TEXT_MODE_BW80, 1}, {TEXT_MODE_MONO, TEXT_MODE_MONO, 1},
        {TEXT_MODE_C80, TEXT_MODE_C80, 0},
    };
    for (const Row& row : rows) {
        con_set_text_mode(row.start_mode);
        settings.Color_display = 0;
        init_text_ui();
        EXPECT_EQ(con_text_mode(), row.mode_after) << "mode " << row.start_mode;
        EXPECT_EQ(settings.Color_display, row.scheme_after) << "mode " << row.start_mode;
        EXPECT_EQ(text_colours.screen_back, row.scheme_after == 1 ? 0 : 1);
    }
}

TEST_F(TextScreenConventions, CursorHidesShowsAndParksBelowTheScreen) {
    con_goto(10, 10);
    hide_cursor();
    EXPECT_FALSE(con_cursor_visible());
    show_cursor();
    EXPECT_TRUE(con_cursor_visible());
    park_cursor();
    EXPECT_FALSE(con_cursor_visible());
    EXPECT_EQ(con_row(), 26);
}

TEST_F(TextScreenConventions, CellWritersKeepTheCursorWhereTheySay) {
    fill_across(5, 3, 'x', 0x1E, 4);
    EXPECT_EQ(cells_text(3, 4, 9), " xxxx ");
    EXPECT_EQ(attr_at(8, 3), 0x1E);
    EXPECT_EQ(con_column(), 5);
    fill_down(20, 2, 'y', 0x2F, 3);
    EXPECT_EQ(con_cell(20, 4).ch, 'y');
    EXPECT_EQ(con_cell(20, 5).ch, ' ');
    EXPECT_EQ(con_column(), 5);
    recolour_cell(0x47, 6, 3);
    EXPECT_EQ(con_cell(6, 3).ch, 'x');
    EXPECT_EQ(attr_at(6, 3), 0x47);
    con_set_attribute(0x70);
    put_char_at_cursor('z');
    EXPECT_EQ(con_cell(5, 3).ch, 'z');
    EXPECT_EQ(attr_at(5, 3), 0x70);
    EXPECT_EQ(con_column(), 5);
    EXPECT_EQ(con_row(), 3);
}

using Windows = TextUiTest;

TEST_F(Windows, DoubleWindowHasItsFrameTitleAndClearInteriorAndRestoresTheScreen) {
    for (int row = 1; row <= TEXT_ROWS; ++row) {
        fill_across(1, row, static_cast<uint8_t>('a' + row % 26), 0x1F, TEXT_COLUMNS);
    }
    const std::string before = whole_screen();
    con_set_attribute(0x70);
    draw_window({5, 3, 20, 6}, true, "Alert");
    EXPECT_EQ(cells_text(3, 5, 20), "╔═ Alert ══════╗");
    EXPECT_EQ(cells_text(4, 5, 20), "║              ║");
    EXPECT_EQ(cells_text(6, 5, 20), "╚══════════════╝");
    EXPECT_EQ(attr_at(12, 5), 0x70);
    EXPECT_EQ(con_cell(21, 5).ch, 'f'); // outside the window nothing changed
    restore_saved_area();
    EXPECT_EQ(whole_screen(), before);
    // The saved cells are forgotten: a second restore puts nothing back.
    fill_across(5, 3, '#', 0x07, 3);
    restore_saved_area();
    EXPECT_EQ(cells_text(3, 5, 7), "###");
}

TEST_F(Windows, SingleBoxAndTheOneSavedArea) {
    con_set_attribute(0x07);
    fill_across(1, 10, 'p', 0x07, TEXT_COLUMNS);
    draw_single_box({2, 9, 6, 11}, true);
    EXPECT_EQ(cells_text(9, 2, 6), "┌───┐");
    EXPECT_EQ(cells_text(10, 2, 6), "│   │");
    EXPECT_EQ(cells_text(11, 2, 6), "└───┘");
    // A second saving window replaces what the first kept: only its own area comes back.
    draw_single_box({10, 9, 14, 11}, true);
    restore_saved_area();
    EXPECT_EQ(cells_text(10, 10, 14), "ppppp");
    EXPECT_EQ(cells_text(10, 2, 6), "│   │");
}

TEST(WrapLines, CutsLinesAsTheBoxesNeed) {
    struct Row {
        const char* name;
        std::string message;
        int width;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"fits", "short text", 20, {"short text"}},
        {"exactly the width fits", "abcde", 5, {"abcde"}},
        {"line feed forces a line", "one\ntwo", 20, {"one", "two"}},
        {"empty line kept", "a\n\nb", 5, {"a", "", "b"}},
        {"breaks at the last blank", "alpha beta gamma", 12, {"alpha beta", "gamma"}},
        {"blank right at the width", "abcd efgh", 4, {"abcd", "efgh"}},
        {"hard cut loses a character", "abcdefghij", 4, {"abcd", "fghi", ""}},
        {"empty message", "", 10, {""}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(wrap_lines(row.message.c_str(), row.width), row.lines) << row.name;
    }
    // Only the first 250 characters are wrapped.
    const std::string long_text(300, 'x');
    std::string joined;
    for (const std::string& line : wrap_lines(long_text.c_str(), 60)) {
        joined += line;
    }
    EXPECT_EQ(joined.size(), 250u - 4u); // four hard cuts, each losing one character
}

using MessageBoxes = TextUiTest;

// A front end that, when the program waits for a key, keeps a copy of the screen and
// types the key.
struct KeyWhenAsked {
    TextScreen screen;
    int asked = 0;
    bool extended = false;
};
KeyWhenAsked key_when_asked;

void answer_when_asked(uint32_t, bool key_wanted) {
    if (!key_wanted) {
        return;
    }
    ++key_when_asked.asked;
    key_when_asked.screen = text_screen;
    if (key_when_asked.extended) {
        kbd_push_extended(SCAN_F1);
    } else {
        kbd_push('k', 0);
    }
}

FrontEnd answering_front_end() {
    FrontEnd front_end;
    front_end.name = "answering";
    front_end.pump = answer_when_asked;
    return front_end;
}

TEST_F(MessageBoxes, AlertWrapsItsTextRingsDiscardsEarlyKeysAndRestoresTheScreen) {
    use_screen_colours();
    redraw_status_messages();
    const std::string before = whole_screen();
    const FrontEnd front_end = answering_front_end();
    key_when_asked = {};
    frontend_install(&front_end);
    type_keys("zz"); // typed before the box: discarded
    const uint32_t bells = text_screen.bell_count;
    show_alert("The configuration file ASTRIVEL.CFG was either not found or was damaged.  "
               "All parameters will be initialized to default values.");
    EXPECT_EQ(text_screen.bell_count, bells + 1);
    EXPECT_EQ(key_when_asked.asked, 1);
    EXPECT_EQ(kbd_queued(), 0);
    EXPECT_EQ(whole_screen(), before);

    // The screen while the box waited.
    text_screen = key_when_asked.screen;
    EXPECT_EQ(cells_text(3, 5, 15), "╔═ Alert ══");
    EXPECT_EQ(cells_text(3, 75, 75), "╗");
    EXPECT_EQ(cells_text(4, 5, 75),
              "║  The configuration file ASTRIVEL.CFG was either not found or was    ║");
    EXPECT_EQ(cells_text(5, 5, 75),
              "║  damaged.  All parameters will be initialized to default values.    ║");
    EXPECT_EQ(cells_text(6, 6, 74), std::string(69, ' '));
    EXPECT_EQ(cells_text(7, 27, 51), " Hit any key to Continue ");
    EXPECT_EQ(cells_text(8, 5, 6), "╚═");
    EXPECT_EQ(cells_text(18, 3, 7), "Versi"); // the status lines below are untouched
    // The box in the dialog colours, the prompt in the screen colours.
    EXPECT_EQ(attr_at(8, 4), 0x70);
    EXPECT_EQ(attr_at(26, 7), 0x70);
    EXPECT_EQ(attr_at(27, 7), 0x1F);
    EXPECT_EQ(attr_at(51, 7), 0x1F);
    EXPECT_EQ(con_row(), 26);
}

TEST_F(MessageBoxes, AlertReadsBothCodesOfAnExtendedKey) {
    const FrontEnd front_end = answering_front_end();
    key_when_asked = {};
    key_when_asked.extended = true;
    frontend_install(&front_end);
    show_alert("x");
    EXPECT_EQ(key_when_asked.asked, 1);
    EXPECT_FALSE(kbd_hit());
}

TEST_F(MessageBoxes, AlertTextStaysInsideTheBox) {
    const FrontEnd front_end = answering_front_end();
    key_when_asked = {};
    frontend_install(&front_end);
    const std::string before = whole_screen();
    show_alert("1\n2\n3\n4\n5\n6\n7\n8");
    EXPECT_EQ(whole_screen(), before);
    text_screen = key_when_asked.screen;
    EXPECT_EQ(cells_text(7, 8, 8), "4");
    EXPECT_EQ(cells_text(8, 8, 8), "═"); // the frame below is not written over
    EXPECT_EQ(con_dump_text().find('5'), std::string::npos);
}

TEST_F(MessageBoxes, AlertTakesDownAnOpenInfoBoxWithoutWaiting) {
    const std::string before = whole_screen();
    show_info_box("Working");
    const FrontEnd front_end = answering_front_end();
    key_when_asked = {};
    frontend_install(&front_end);
    const uint32_t start = tick_count();
    show_alert("Failed");
    EXPECT_EQ(tick_count(), start);
    EXPECT_FALSE(info_box_is_open());
    EXPECT_EQ(whole_screen(), before);
}

void advance_ticks(uint32_t ticks) {
    // A little more than a tick each (a tick is 54925.4 microseconds).
    plat_fake_advance_us(static_cast<uint64_t>(ticks) * 54926);
}

TEST_F(MessageBoxes, InfoBoxStaysUpItsMinimumTime) {
    struct Row {
        uint32_t work_ticks;
        int no_wait;
        uint32_t closed_after;
    };
    const Row rows[] = {{10, 0, 36}, {40, 0, 40}, {10, 1, 10}, {0, 0, 36}};
    for (const Row& row : rows) {
        const std::string before = whole_screen();
        show_info_box("Downloading the image.\nLines Left: ");
        const uint32_t opened = tick_count();
        advance_ticks(row.work_ticks);
        close_info_box(row.no_wait);
        EXPECT_EQ(tick_count() - opened, row.closed_after) << row.work_ticks << " " << row.no_wait;
        EXPECT_EQ(whole_screen(), before);
    }
    // With no box open, closing does nothing, also twice.
    fill_across(20, 5, '#', 0x07, 3);
    const uint32_t now = tick_count();
    close_info_box(0);
    close_info_box(0);
    EXPECT_EQ(tick_count(), now);
    EXPECT_EQ(cells_text(5, 20, 22), "###");
}

TEST_F(MessageBoxes, InfoBoxShowsItsTextAndPrintsInsideIt) {
    use_screen_colours();
    show_info_box("Starting a 5.00 second exposure.\nTime left: ");
    EXPECT_EQ(cells_text(3, 15, 65), "╔═ For Your Info ═════════════════════════════════╗");
    EXPECT_EQ(cells_text(4, 18, 49), "Starting a 5.00 second exposure.");
    EXPECT_EQ(cells_text(5, 18, 27), "Time left:");
    print_in_info_box(" 0:04", 14, 2);
    EXPECT_EQ(cells_text(5, 29, 33), " 0:04");
    EXPECT_EQ(attr_at(30, 5), 0x70);
    EXPECT_EQ(con_attribute(), 0x1F);
    EXPECT_EQ(con_row(), 26);
    close_info_box(1);
}

TEST_F(MessageBoxes, SecondInfoBoxReplacesTheFirst) {
    const std::string before = whole_screen();
    show_info_box("first");
    show_info_box("second");
    close_info_box(1);
    EXPECT_EQ(whole_screen(), before);
}

using StatusMessages = TextUiTest;

TEST_F(StatusMessages, StartWithTheWelcomeLines) {
    use_screen_colours();
    redraw_status_messages();
    EXPECT_EQ(status_messages.count, 4);
    EXPECT_EQ(cells_text(17, 3, 37), "Welcome to the KV9 ASTRIVEL Program");
    EXPECT_EQ(attr_at(3, 17), 0x17);
}

TEST_F(StatusMessages, SeventhMessageDropsTheOldestAndTheSixNewestStayInOrder) {
    clear_status_messages();
    char shared[32];
    for (int i = 1; i <= 7; ++i) {
        // One buffer for every message: each line keeps its own copy.
        std::snprintf(shared, sizeof shared, "message %d", i);
        post_status_message(shared);
    }
    std::strcpy(shared, "changed");
    redraw_status_messages();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(cells_text(17 + i, 3, 11), "message " + std::to_string(i + 2)) << i;
    }
    EXPECT_EQ(con_row(), 26);
}

TEST_F(StatusMessages, LongLineIsCutAtTheFrameAndClearingBlanksTheRows) {
    draw_window({1, 16, 80, 25}, false, "Status");
    post_status_message(std::string(90, 'w').c_str());
    EXPECT_EQ(con_cell(79, 21).ch, 'w');
    EXPECT_EQ(con_cell(80, 21).ch, 0xBA);
    EXPECT_EQ(con_cell(3, 22).ch, ' ');
    clear_status_messages();
    EXPECT_EQ(status_messages.count, 0);
    for (int row = 17; row <= 22; ++row) {
        EXPECT_EQ(cells_text(row, 2, 79), std::string(78, ' ')) << row;
        EXPECT_EQ(con_cell(80, row).ch, 0xBA);
    }
    // An empty list is not cleared again.
    fill_across(10, 18, '#', 0x07, 2);
    clear_status_messages();
    EXPECT_EQ(cells_text(18, 10, 11), "##");
}

} // namespace
