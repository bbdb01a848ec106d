#include "textui/forms.h"
#include "textui_fixture.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Key {
    uint8_t ascii, scan;
};
constexpr Key ESC = {KEY_ESC, 1};
constexpr Key TAB = {KEY_TAB, 15};
constexpr Key BACKSPACE = {KEY_BACKSPACE, 14};
constexpr Key SHIFT_TAB = {0, SCAN_SHIFT_TAB};
constexpr Key DOWN = {0, SCAN_DOWN};
constexpr Key UP = {0, SCAN_UP};
constexpr Key DEL = {0, SCAN_DELETE};
constexpr Key LEFT = {0, SCAN_LEFT};
constexpr Key RIGHT = {0, SCAN_RIGHT};
constexpr Key F1 = {0, SCAN_F1};
Key alt(char letter) { return {0, letter_scan_code(letter)}; }

// A key sequence from keys and texts; each character of a text is one ordinary key.
void add(std::vector<Key>& out, Key key) { out.push_back(key); }
void add(std::vector<Key>& out, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        out.push_back({static_cast<uint8_t>(*p), 0});
    }
}
template <typename... Parts> std::vector<Key> seq(Parts... parts) {
    std::vector<Key> out;
    (add(out, parts), ...);
    return out;
}

void push(const std::vector<Key>& sequence) {
    for (const Key& key : sequence) {
        kbd_push(key.ascii, key.scan);
    }
}

const char* const YES_NO[] = {"Yes", "No"};

enum Field { EXPOSURE, COUNT, NAME, SHOW, REMARK, NOTE };

const FieldLayout LAYOUT[] = {
    {2, 1, float_field, "Exposure", 'E', 0, 6},
    {2, 2, long_field, "Count", 'C', 0, 5},
    {2, 3, string_field, "Name", 'N', 0, 8},
    {2, 4, choice_field, "Display", 'D', 0, 0},
    {30, 4, static_text, "(for Photo Display Mode)", 0, 0, 0},
    {2, 5, multiline_field, "Note", 'T', 2, 10},
};

class Forms : public TextUiTest {
  protected:
    void SetUp() override {
        TextUiTest::SetUp();
        use_screen_colours();
        con_clear();
        std::strcpy(name, "M31");
        std::strcpy(note, "");
        set_form_layout(10, 4, 70, 13, "Test", 0, LAYOUT, 6);
        set_float_field(EXPOSURE, 12.5f, 0.01f, 600.0f, 2);
        set_long_field(COUNT, 3, 1, 100000);
        set_string_field(NAME, name);
        set_choice_field(SHOW, YES_NO, 2, 0);
        set_multiline_field(NOTE, note, 4);
    }
    char name[9] = "";
    char note[11] = "";
};

TEST_F(Forms, DrawsEveryFieldKindWithItsFormatAndColours) {
    set_float_field(EXPOSURE, 1000.0f, 0.01f, 600.0f, 2); // drawn limited to the range
    std::strcpy(note, "abcdef");
    // Look at the form while its first editor waits: a front end keeps the screen and
    // answers Esc.
    EscapeAndKeepScreen::install();
    const std::string before = whole_screen();
    EXPECT_EQ(run_form(shared_form), 0);
    EXPECT_EQ(whole_screen(), before);
    EXPECT_FALSE(con_cursor_visible());
    text_screen = EscapeAndKeepScreen::seen();
    EXPECT_EQ(cells_text(4, 10, 20), "╔═ Test ═══");
    EXPECT_EQ(cells_text(5, 12, 42), "Exposure (0.01-600.00): 600.00 ");
    EXPECT_EQ(cells_text(6, 12, 32), "Count (1-100000): 3  ");
    EXPECT_EQ(cells_text(7, 12, 27), "Name: M31       ");
    EXPECT_EQ(cells_text(8, 12, 28), "Display: Yes   No");
    EXPECT_EQ(cells_text(8, 40, 63), "(for Photo Display Mode)");
    EXPECT_EQ(cells_text(9, 12, 21), "Note: abcd");
    EXPECT_EQ(cells_text(10, 18, 22), "ef   ");
    EXPECT_EQ(cells_text(11, 18, 22), "     ");
    struct Attr {
        int column, row;
        uint8_t attr;
        const char* what;
    };
    const Attr attrs[] = {
        {12, 5, 0x74, "hotkey letter"},
        {13, 5, 0x70, "label"},
        {36, 5, 0x0F, "value"},
        {42, 5, 0x0F, "value area end"},
        {43, 5, 0x70, "after the area"},
        {21, 8, 0x0F, "selected choice"},
        {24, 8, 0x70, "gap"},
        {27, 8, 0x70, "other choice"},
        {40, 8, 0x70, "static text"},
        {14, 9, 0x74, "hotkey at offset 2"},
        {21, 11, 0x0F, "multi-line area"},
        {22, 11, 0x70, "after the multi-line area"},
    };
    for (const Attr& a : attrs) {
        EXPECT_EQ(attr_at(a.column, a.row), a.attr) << a.what;
    }
    // The cursor waits after the first field's value.
    EXPECT_EQ(text_screen.cursor_column, 42);
    EXPECT_EQ(text_screen.cursor_row, 5);
    EXPECT_TRUE((text_screen.cursor_start & CURSOR_OFF_BIT) == 0);
}

TEST_F(Forms, FloatPromptsShowTheRangeWithTheFieldsDecimals) {
    struct Row {
        float value, min, max;
        int16_t decimals;
        const char* shown;
    };
    const Row rows[] = {
        {1, 0, 5000, 2, "Exposure (0.00-5000): 1.00"},
        {1, 0.8f, 1.3f, 2, "Exposure (0.80-1.30): 1.00"},
        {5, 0, 600, 0, "Exposure (0.-600.): 5."},
        {2, 1, 1000, 1, "Exposure (1.0-1000): 2.0"},
    };
    for (const Row& row : rows) {
        set_float_field(EXPOSURE, row.value, row.min, row.max, row.decimals);
        kbd_reset();
        push({ESC});
        // Drawn and taken down again; the text is checked through draw_field below.
        run_form(shared_form);
        draw_field(EXPOSURE);
        EXPECT_EQ(cells_text(5, 12, 11 + static_cast<int>(std::strlen(row.shown))), row.shown);
    }
}

struct EditCase {
    const char* name;
    std::vector<Key> keys;
    int result;
    float exposure;
    int32_t count;
    const char* name_text;
    int16_t display;
    const char* note_text;
    uint32_t bells;
};

TEST_F(Forms, EditorsStoreWhatTheKeysSay) {
    const EditCase cases[] = {
        {"700 into 0.01-600 stores 600.00 at the second Enter", seq("700\r\r"), 1, 600, 3, "M31", 0,
         "", 0},
        {"a limited value is replaced by the next typing", seq("700\r5\r"), 1, 5, 3, "M31", 0, "",
         0},
        {"0 and Tab stores 0.01 and moves on; Enter twice after it", seq("0\t5\r\r"), 1, 0.01f, 5,
         "M31", 0, "", 0},
        {"a lone minus rings and stays; Esc keeps the old value", seq("-\r\x1b"), 0, 12.5f, 3,
         "M31", 0, "", 1},
        {"the first digit replaces the value", seq("3\r"), 1, 3, 3, "M31", 0, "", 0},
        {"backspace first edits the old value", seq("\b\b\b\r"), 1, 12, 3, "M31", 0, "", 0},
        {"alt jump keeps the typed number", seq("99", alt('C'), "7\r"), 1, 99, 7, "M31", 0, "", 0},
        {"alt jump from an emptied field rings and stays", seq(DEL, alt('C'), "4\r"), 1, 4, 3,
         "M31", 0, "", 1},
        {"alt jump limits the typed number and moves on", seq("700", alt('C'), "7\r\r"), 1, 600, 7,
         "M31", 0, "", 0},
        {"Del clears; an empty field rings", seq(DEL, "\r4\r"), 1, 4, 3, "M31", 0, "", 1},
        {"digits and a point only", seq("1x.5a\r"), 1, 1.5f, 3, "M31", 0, "", 0},
        {"a full field rings", seq("1234567\r\r"), 1, 600, 3, "M31", 0, "", 1},
        {"arrows left and right do nothing, F1 rings", seq(LEFT, RIGHT, F1, "8\r"), 1, 8, 3, "M31",
         0, "", 1},
        {"Down and Up move like Tab and Shift-Tab", seq(DOWN, DOWN, UP, "9\r"), 1, 12.5f, 9, "M31",
         0, "", 0},
        {"long: minus only first, digits only", seq(alt('C'), "5-3.\r"), 1, 12.5f, 53, "M31", 0, "",
         0},
        {"long: a lone minus rings", seq(alt('C'), "-\r\b2\r"), 1, 12.5f, 2, "M31", 0, "", 1},
        {"long: limited to the range", seq(alt('C'), "0\r\r"), 1, 12.5f, 1, "M31", 0, "", 0},
        {"long: a full field rings", seq(alt('C'), "1234567\r"), 1, 12.5f, 12345, "M31", 0, "", 2},
        {"text: typing replaces, control keys ignored",
         seq(alt('N'), "NG\x01"
                       "C\r"),
         1, 12.5f, 3, "NGC", 0, "", 0},
        {"text: backspace first edits", seq(alt('N'), "\b1\r"), 1, 12.5f, 3, "M31", 0, "", 0},
        {"text: Esc keeps the typed text", seq(alt('N'), "M42\x1b"), 0, 12.5f, 3, "M42", 0, "", 0},
        {"text: a full field rings", seq(alt('N'), "ABCDEFGHI\r"), 1, 12.5f, 3, "ABCDEFGH", 0, "",
         1},
        {"choice: n selects No", seq(alt('D'), "n\r"), 1, 12.5f, 3, "M31", 1, "", 0},
        {"choice: Right selects No", seq(alt('D'), RIGHT, RIGHT, "\r"), 1, 12.5f, 3, "M31", 1, "",
         0},
        {"choice: Left from Yes stays", seq(alt('D'), LEFT, "\r"), 1, 12.5f, 3, "M31", 0, "", 0},
        {"choice: no matching letter, F1 rings", seq(alt('D'), "x", F1, "\r"), 1, 12.5f, 3, "M31",
         0, "", 1},
        {"choice: kept on Esc too", seq(alt('D'), "n\x1b"), 0, 12.5f, 3, "M31", 1, "", 0},
        {"Shift-Tab from the first goes to the last", seq(SHIFT_TAB, "ab\r"), 1, 12.5f, 3, "M31", 0,
         "ab", 0},
        {"Tab from the last goes to the first", seq(SHIFT_TAB, "\t5\r"), 1, 5, 3, "M31", 0, "", 0},
        {"static text is skipped both ways", seq(alt('D'), TAB, "x", SHIFT_TAB, "n\r"), 1, 12.5f, 3,
         "M31", 1, "x", 0},
        {"an Alt letter of no field rings", seq(alt('Z'), "\r"), 1, 12.5f, 3, "M31", 0, "", 1},
    };
    for (const EditCase& c : cases) {
        SetUp();
        push(c.keys);
        const uint32_t bells = text_screen.bell_count;
        EXPECT_EQ(run_form(shared_form), c.result) << c.name;
        EXPECT_FLOAT_EQ(get_float_field(EXPOSURE), c.exposure) << c.name;
        EXPECT_EQ(get_long_field(COUNT), c.count) << c.name;
        EXPECT_STREQ(get_string_field(NAME), c.name_text) << c.name;
        EXPECT_EQ(get_choice_field(SHOW), c.display) << c.name;
        EXPECT_STREQ(note, c.note_text) << c.name;
        EXPECT_EQ(text_screen.bell_count - bells, c.bells) << c.name;
        EXPECT_EQ(kbd_queued(), 0) << c.name;
    }
}

TEST_F(Forms, AcceptedNumberIsRewrittenInTheFieldsFormat) {
    push(seq("700\t", ESC));
    run_form(shared_form);
    // "600.00" after the label "Exposure (0.01-600.00): ", which ends at column 35.
    EXPECT_EQ(form_fields[EXPOSURE].cursor_column, 36 + 6);
}

TEST_F(Forms, LimitedNumberIsSaidOnTheBottomEdgeUntilItsFieldIsInRange) {
    struct Row {
        const char* what;
        std::vector<Key> keys;
        const char* bottom_edge;
        int cursor_column, cursor_row;
    };
    const Row rows[] = {
        {"Enter stays in the field", seq("700\r"), "═ 700 is limited to 600.00 ═", 42, 5},
        {"Tab goes on", seq("-4\t"), "═ -4 is limited to 0.01 ═", 31, 6},
        {"a whole number", seq("\t0\r"), "═ 0 is limited to 1 ═", 31, 6},
        {"other fields leave it", seq("700\t3\t"), "═ 700 is limited to 600.00 ═", 21, 7},
        {"a number in range takes it away", seq("700\t", SHIFT_TAB, "5\t"),
         "═════════════════════════════════", 31, 6},
    };
    for (const Row& row : rows) {
        SetUp();
        EscapeAndKeepScreen::install();
        push(row.keys);
        run_form(shared_form);
        const TextScreen& seen = EscapeAndKeepScreen::seen();
        text_screen = seen;
        const std::string edge = cells_text(13, 10, 70);
        EXPECT_NE(edge.find(row.bottom_edge), std::string::npos) << row.what << ": " << edge;
        EXPECT_EQ(cells_text(13, 10, 10), "╚") << row.what;
        EXPECT_EQ(cells_text(13, 70, 70), "╝") << row.what;
        EXPECT_EQ(seen.cursor_column, row.cursor_column) << row.what;
        EXPECT_EQ(seen.cursor_row, row.cursor_row) << row.what;
    }
}

// Keeps the screen when the program waits for a key with none queued, then types Esc.
struct Observer {
    TextScreen screen;
    int asked = 0;
};
Observer observer;

void observe_then_escape(uint32_t, bool wanted) {
    if (wanted) {
        observer.screen = text_screen;
        ++observer.asked;
        kbd_push(KEY_ESC, 1);
    }
}

TEST_F(Forms, MultilineTextFlowsOverItsRows) {
    FrontEnd front_end;
    front_end.pump = observe_then_escape;
    struct Row {
        const char* name;
        const char* start;
        std::vector<Key> keys;
        const char* rows[3];
        const char* stored;
        int cursor_column, cursor_row;
        uint32_t bells;
    };
    // The note's value area is columns 18-21 of rows 9-11.
    const Row rows[] = {
        {"typing wraps to the next row",
         "",
         seq("abcdef"),
         {"abcd", "ef  ", "    "},
         "abcdef",
         20,
         10,
         0},
        {"backspace at a row's start goes up",
         "abcd",
         seq(BACKSPACE, "xy"),
         {"abcx", "y   ", "    "},
         "abcxy",
         19,
         10,
         0},
        {"the first key replaces", "abcdef", seq("z"), {"z   ", "    ", "    "}, "z", 19, 9, 0},
        {"Del clears every row", "abcdefghij", seq(DEL), {"    ", "    ", "    "}, "", 18, 9, 0},
        {"a full field rings",
         "",
         seq("abcdefghijk"),
         {"abcd", "efgh", "ij  "},
         "abcdefghij",
         20,
         11,
         1},
    };
    for (const Row& row : rows) {
        SetUp();
        std::strcpy(note, row.start);
        shared_form.initial_field = NOTE;
        observer = {};
        frontend_install(&front_end);
        push(row.keys);
        const uint32_t bells = text_screen.bell_count;
        EXPECT_EQ(run_form(shared_form), 0) << row.name;
        EXPECT_STREQ(note, row.stored) << row.name;
        EXPECT_EQ(text_screen.bell_count - bells, row.bells) << row.name;
        EXPECT_EQ(observer.asked, 1) << row.name;
        text_screen = observer.screen;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(cells_text(9 + i, 18, 21), row.rows[i]) << row.name << " row " << i;
        }
        EXPECT_EQ(text_screen.cursor_column, row.cursor_column) << row.name;
        EXPECT_EQ(text_screen.cursor_row, row.cursor_row) << row.name;
    }
}

TEST_F(Forms, StaticInitialFieldStartsOnTheNextFieldThatTakesTheCursor) {
    shared_form.initial_field = 4;
    push(seq("z\r"));
    EXPECT_EQ(run_form(shared_form), 1);
    EXPECT_STREQ(note, "z");
}

TEST_F(Forms, FormWithoutEditableFieldsTakesOnlyEnterAndEsc) {
    const FieldLayout only_text[] = {{2, 1, static_text, "Nothing to change here", 0, 0, 0}};
    set_form_layout(10, 4, 50, 7, "Info", 0, only_text, 1);
    push(seq("ab\t", F1, "\r"));
    EXPECT_EQ(run_form(shared_form), 1);
    EXPECT_EQ(kbd_queued(), 0);
    push(seq(ESC));
    EXPECT_EQ(run_form(shared_form), 0);
}

TEST_F(Forms, LayoutStoresTheHotkeyAsItsScanCode) {
    EXPECT_EQ(form_fields[EXPOSURE].hotkey, 0x12);
    EXPECT_EQ(form_fields[REMARK].hotkey, 0);
    EXPECT_EQ(shared_form.field_count, 6);
    EXPECT_EQ(shared_form.fields, form_fields);
}

} // namespace
