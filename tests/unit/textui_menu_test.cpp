#include "textui/main_menu.h"
#include "textui/status_messages.h"
#include "textui/sub_menu.h"
#include "textui_fixture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

std::string padded(std::string row) {
    // Frame characters take three bytes in UTF-8 but one cell.
    size_t cells = 0;
    for (unsigned char ch : row) {
        cells += (ch & 0xC0) != 0x80;
    }
    return row + std::string(cells < 80 ? 80 - cells : 0, ' ');
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

using MainScreen = TextUiTest;

TEST_F(MainScreen, ShowsTheMenuBarAndTheStatusPanel) {
    redraw_main_screen(0);
    auto framed = [](const std::string& content) {
        return "║" + padded(content).substr(0, 78) + "║";
    };
    std::vector<std::string> rows = {
        padded("   Grab   Focus   Display   Image I/O   Camera/Scope   PC   Tracking   Quit")};
    rows.resize(15, padded(""));
    rows.push_back("╔═ Status " + repeat("═", 69) + "╗");
    for (int i = 0; i < 4; ++i) {
        rows.push_back(framed(" " + std::string(status_messages.entries[i])));
    }
    rows.push_back(framed(""));
    rows.push_back(framed(""));
    rows.push_back("╠═ Data Buffer " + repeat("═", 64) + "╣");
    rows.push_back(framed(" Name:No data present       Saved: -       Zoomed: - "));
    rows.push_back("╚" + repeat("═", 78) + "╝");
    std::string expected;
    for (const std::string& row : rows) {
        expected += row + "\n";
    }
    EXPECT_EQ(con_dump_text(), expected);
    EXPECT_EQ(cells_text(17, 3, 37), "Welcome to the KV9 ASTRIVEL Program");
    EXPECT_FALSE(con_cursor_visible());
}

TEST_F(MainScreen, EachColourSchemeColoursItsZones) {
    struct Row {
        int scheme;
        uint8_t bar, hotkey, item, highlighted, frame, status;
    };
    const Row rows[] = {
        {0, 0x70, 0x74, 0x70, 0x0F, 0x1F, 0x17},
        {1, 0x07, 0x0F, 0x07, 0x70, 0x0F, 0x07},
        {2, 0x04, 0x05, 0x04, 0x40, 0x0C, 0x04},
    };
    for (const Row& row : rows) {
        settings.Color_display = static_cast<int16_t>(row.scheme);
        set_colour_scheme();
        main_menu.current = 1;
        redraw_main_screen(1);
        const std::string name = "scheme " + std::to_string(row.scheme);
        EXPECT_EQ(attr_at(1, 1), row.bar) << name;
        EXPECT_EQ(attr_at(80, 1), row.bar) << name;
        EXPECT_EQ(attr_at(4, 1), row.hotkey) << name;       // "G" of Grab
        EXPECT_EQ(attr_at(5, 1), row.item) << name;         // "r"
        EXPECT_EQ(attr_at(11, 1), row.highlighted) << name; // "Focus", all of it
        EXPECT_EQ(attr_at(15, 1), row.highlighted) << name;
        EXPECT_EQ(attr_at(1, 16), row.frame) << name;
        EXPECT_EQ(attr_at(40, 10), row.frame) << name;
        EXPECT_EQ(attr_at(3, 17), row.status) << name;
        EXPECT_EQ(attr_at(3, 24), row.status) << name;
        EXPECT_EQ(attr_at(80, 23), row.frame) << name;
    }
}

TEST_F(MainScreen, DataBufferLineShowsEveryState) {
    struct Row {
        int16_t present, fresh, modified, zoomed;
        const char* line;
    };
    const Row rows[] = {
        {0, 1, 1, 1, "Name:No data present       Saved: -       Zoomed: - "},
        {1, 1, 0, 0, "Name:*** New Data ***      Saved:No       Zoomed:No "},
        {1, 0, 1, 1, "Name:M31.IMG               Saved:No       Zoomed:Yes"},
        {1, 0, 0, 0, "Name:M31.IMG               Saved:Yes      Zoomed:No "},
    };
    use_screen_colours();
    for (const Row& row : rows) {
        data_buffer.data_present = row.present;
        data_buffer.new_data = row.fresh;
        data_buffer.modified = row.modified;
        data_buffer.zoomed = row.zoomed;
        std::strcpy(data_buffer.name, "M31.IMG");
        show_data_buffer_status();
        EXPECT_EQ(cells_text(24, 3, 54), row.line);
        EXPECT_EQ(con_row(), 26);
    }
}

class MenuBar : public TextUiTest {
  protected:
    void SetUp() override {
        TextUiTest::SetUp();
        std::copy(main_menu.items, main_menu.items + MAIN_MENU_ITEMS, items);
        for (int i = 0; i < MAIN_MENU_ITEMS - 1; ++i) {
            items[i].command = record_command;
        }
        main_menu.items = items;
        commands_run.clear();
        redraw_main_screen(0);
        redraw_current_menu_item(1);
    }
    static void record_command() { commands_run.push_back(main_menu.current); }
    static std::vector<int> commands_run;
    // The program's items with a recording command in each but Quit.
    MenuItem items[MAIN_MENU_ITEMS] = {};

    void run_keys() {
        while (kbd_hit() && app.quit_requested == 0) {
            poll_main_menu();
        }
    }
};

std::vector<int> MenuBar::commands_run;

struct Key {
    uint8_t ascii, scan;
};
constexpr Key RIGHT = {0, SCAN_RIGHT};
constexpr Key LEFT = {0, SCAN_LEFT};
constexpr Key TAB = {KEY_TAB, 15};
constexpr Key SHIFT_TAB = {0, SCAN_SHIFT_TAB};
constexpr Key ENTER = {KEY_ENTER, 28};
constexpr Key UP = {0, SCAN_UP};
constexpr Key letter(char ch) { return {static_cast<uint8_t>(ch), 0}; }

TEST_F(MenuBar, KeysMoveAndRunItems) {
    struct Row {
        const char* name;
        uint8_t start;
        std::vector<Key> keys;
        int current;
        std::vector<int> run;
        int16_t quit;
    };
    const Row rows[] = {
        {"right moves on", 0, {RIGHT, RIGHT}, 2, {}, 0},
        {"right on the last item stays", 7, {RIGHT}, 7, {}, 0},
        {"left on the first item stays", 0, {LEFT, SHIFT_TAB}, 0, {}, 0},
        {"tab and shift-tab", 3, {TAB, TAB, SHIFT_TAB}, 4, {}, 0},
        {"other extended keys do nothing", 2, {UP, {0, SCAN_F1}}, 2, {}, 0},
        {"enter runs the current item", 5, {ENTER}, 5, {5}, 0},
        {"hotkey selects and runs", 0, {letter('d'), letter('C')}, 4, {2, 4}, 0},
        {"a letter that is no hotkey does nothing", 3, {letter('x'), letter('7')}, 3, {}, 0},
        {"q quits in one step", 1, {letter('q')}, 7, {}, 1},
        {"enter on Quit quits", 6, {RIGHT, ENTER}, 7, {}, 1},
    };
    for (const Row& row : rows) {
        app.quit_requested = 0;
        commands_run.clear();
        redraw_current_menu_item(0);
        main_menu.current = row.start;
        redraw_current_menu_item(1);
        for (const Key& key : row.keys) {
            kbd_push(key.ascii, key.scan);
        }
        run_keys();
        EXPECT_EQ(main_menu.current, row.current) << row.name;
        EXPECT_EQ(commands_run, row.run) << row.name;
        EXPECT_EQ(app.quit_requested, row.quit) << row.name;
        // Only the current item is highlighted.
        for (int i = 0; i < MAIN_MENU_ITEMS; ++i) {
            const uint8_t attr = attr_at(main_menu.columns[i] + 1, 1);
            EXPECT_EQ(attr, i == row.current ? 0x0F : 0x70) << row.name << " item " << i;
        }
    }
}

TEST_F(MenuBar, AnyKeyClearsTheStatusLinesAndNoKeyChangesNothing) {
    poll_main_menu();
    EXPECT_EQ(status_messages.count, 4);
    EXPECT_EQ(cells_text(17, 3, 9), "Welcome");
    type_keys("x");
    poll_main_menu();
    EXPECT_EQ(status_messages.count, 0);
    EXPECT_EQ(cells_text(17, 3, 9), "       ");
    EXPECT_EQ(main_menu.current, 0);
}

TEST_F(MenuBar, ItemsStartAtComputedColumns) {
    const uint8_t expected[MAIN_MENU_ITEMS] = {4, 11, 19, 29, 41, 56, 61, 72};
    EXPECT_EQ(std::memcmp(main_menu.columns, expected, sizeof expected), 0);
}

using PullDown = TextUiTest;

const SubMenuItem IMAGE_ITEMS[] = {
    {"Load...", 1, 'L', 0}, {"Save...", 1, 'S', 0}, {"", 0, 0, 0},
    {"Add...", 1, 'A', 0},  {"", 0, 0, 0},          {"Export", 1, 'E', 0},
};

TEST_F(PullDown, DrawsItsBoxAndMovesLeftAtTheRightEdge) {
    use_screen_colours();
    con_clear();
    const std::string before = whole_screen();
    SubMenu menu = {75, 2, 0, 0, 0, 6, IMAGE_ITEMS};
    EscapeAndKeepScreen::install();
    EXPECT_EQ(run_sub_menu(menu), -1);
    EXPECT_EQ(whole_screen(), before);
    // "Load..." is the longest label (7): the box is 10 wide, its right frame at column 79.
    EXPECT_EQ(menu.left, 69);
    EXPECT_EQ(menu.inner_width, 9);
    EXPECT_EQ(menu.box_width, 10);
    text_screen = EscapeAndKeepScreen::seen();
    EXPECT_EQ(cells_text(2, 69, 80), "┌─────────┐ ");
    EXPECT_EQ(cells_text(3, 69, 79), "│ Load... │");
    EXPECT_EQ(cells_text(5, 69, 79), "├─────────┤");
    EXPECT_EQ(cells_text(9, 69, 79), "└─────────┘");
    EXPECT_EQ(attr_at(70, 3), 0x0F); // the first item highlighted
    EXPECT_EQ(attr_at(78, 3), 0x0F);
    EXPECT_EQ(attr_at(71, 4), 0x74); // hotkey letter of "Save..."
    EXPECT_EQ(attr_at(72, 4), 0x70);
    EXPECT_EQ(attr_at(72, 5), 0x70);
    // A box whose right frame would be at column 80 moves; one that ends at 79 stays.
    struct Row {
        uint8_t left, left_after;
    };
    for (const Row row : {Row{70, 69}, Row{69, 69}, Row{28, 28}}) {
        menu.left = row.left;
        EXPECT_EQ(run_sub_menu(menu), -1);
        EXPECT_EQ(menu.left, row.left_after) << "from column " << int{row.left};
    }
}

TEST_F(PullDown, KeysChooseAndNeverStopOnASeparator) {
    struct Row {
        const char* name;
        std::vector<Key> keys;
        int result;
    };
    const Row rows[] = {
        {"enter on the first", {ENTER}, 0},
        {"down skips the separator", {{0, SCAN_DOWN}, {0, SCAN_DOWN}, ENTER}, 3},
        {"tab moves down", {TAB, ENTER}, 1},
        {"other extended keys do nothing", {{0, SCAN_END}, {0, SCAN_F1}, ENTER}, 0},
        {"up on the first stays", {UP, SHIFT_TAB, ENTER}, 0},
        {"up skips back over separators",
         {{0, SCAN_DOWN}, {0, SCAN_DOWN}, {0, SCAN_DOWN}, {0, SCAN_DOWN}, UP, ENTER},
         3},
        {"hotkey chooses at once", {letter('a')}, 3},
        {"no match and esc", {letter('z'), {KEY_ESC, 1}}, -1},
    };
    for (const Row& row : rows) {
        SubMenu menu = {28, 2, 0, 0, 0, 6, IMAGE_ITEMS};
        kbd_reset();
        for (const Key& key : row.keys) {
            kbd_push(key.ascii, key.scan);
        }
        EXPECT_EQ(run_sub_menu(menu), row.result) << row.name;
        EXPECT_EQ(kbd_queued(), 0) << row.name;
    }
}

TEST_F(PullDown, DownOnTheLastItemStays) {
    SubMenu menu = {28, 2, 0, 0, 0, 6, IMAGE_ITEMS};
    for (int i = 0; i < 6; ++i) {
        kbd_push_extended(SCAN_DOWN);
    }
    kbd_push(KEY_ENTER, 28);
    EXPECT_EQ(run_sub_menu(menu), 5);
}

} // namespace
