// The editors of the typed fields: numbers, one-line texts and multi-line texts.
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "textui/forms.h"
#include "textui/text_screen.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Characters per row of a one-line field: more than any text, so that it never wraps.
constexpr int ONE_LINE = 1 << 20;

// One typing edit: the work text and where its characters sit on the screen. A one-line
// field is a single row; a multi-line field fills rows of chars_per_line cells.
struct TypingEdit {
    FormField& field;
    int row = 0;             // screen row of the value's first line
    int per_line = ONE_LINE; // characters on one row of the value area
    int rows = 1;            // rows of the value area
    int blank_cells = 0;     // cells blanked per row when the area is cleared
    bool (*accepts)(int ch, const std::string& text) = nullptr;
    std::string text;
    bool typed = false; // a character key has been handled since the field was entered
};

int field_row(const FormField& field) { return current_form().top + field.row; }

// Screen cell of character index of the work text; the cursor after the last character of
// a full area stays on its last row.
void cell_of(const TypingEdit& e, int index, int& column, int& row) {
    int line = index / e.per_line;
    int offset = index % e.per_line;
    if (line >= e.rows && offset == 0 && index > 0) {
        line = e.rows - 1;
        offset = e.per_line;
    }
    column = e.field.value_column + offset;
    row = e.row + line;
}

void put_cursor(const TypingEdit& e) {
    int column, row;
    cell_of(e, static_cast<int>(e.text.size()), column, row);
    con_goto(column, row);
    if (e.rows > 1) {
        e.field.lines.current_line = static_cast<uint8_t>(row - e.row);
    }
}

// Blanks the value area, from its last row up to the first.
void clear_area(TypingEdit& e) {
    for (int line = e.rows - 1; line >= 0; --line) {
        clear_edit_area(e.field.value_column, e.row + line, e.blank_cells);
    }
    e.text.clear();
    put_cursor(e);
}

void write_text(TypingEdit& e) {
    use_select_colours();
    // A caller's text longer than the area shows only what fits.
    const size_t cells = static_cast<size_t>(e.per_line) * static_cast<size_t>(e.rows);
    for (size_t i = 0; i < e.text.size() && i < cells; ++i) {
        int column, row;
        cell_of(e, static_cast<int>(i), column, row);
        con_put_cell(column, row, static_cast<uint8_t>(e.text[i]), con_attribute());
    }
    put_cursor(e);
}

// Shows the work text in the value area.
void show_text(TypingEdit& e) {
    const std::string text = e.text;
    clear_area(e);
    e.text = text;
    write_text(e);
}

void type_character(TypingEdit& e, int ch) {
    if (!e.typed) {
        e.typed = true;
        e.field.typed = true;
        if (ch != KEY_BACKSPACE) {
            clear_area(e); // typing replaces the old value
        }
    }
    use_select_colours();
    if (ch == KEY_BACKSPACE) {
        if (!e.text.empty()) {
            e.text.pop_back();
            put_cursor(e);
            put_char_at_cursor(' ');
        }
        return;
    }
    if (!e.accepts(ch, e.text)) {
        return;
    }
    if (static_cast<int>(e.text.size()) >= e.field.width) {
        con_putc('\a');
        return;
    }
    put_cursor(e);
    put_char_at_cursor(static_cast<uint8_t>(ch));
    e.text += static_cast<char>(ch);
    put_cursor(e);
}

// Handles keys until one ends the edit; finish decides whether that key may end it.
FormKeyPress type_until_end(TypingEdit& e, bool (*finish)(TypingEdit&, FormKey)) {
    show_text(e);
    for (;;) {
        const FormKeyPress press = read_form_key();
        switch (press.key) {
        case FormKey::character: type_character(e, press.character); break;
        case FormKey::clear:
            e.field.typed = true;
            clear_area(e);
            break;
        case FormKey::other_key: con_putc('\a'); break;
        case FormKey::left:
        case FormKey::right: break;
        default:
            if (finish(e, press.key)) {
                const int length = static_cast<int>(e.text.size());
                e.field.cursor_column =
                    static_cast<uint8_t>(e.field.value_column + length % e.per_line);
                return press;
            }
            break;
        }
    }
}

TypingEdit make_edit(FormField& field, int per_line, int rows, int blank_cells,
                     bool (*accepts)(int, const std::string&), std::string text) {
    return {field, field_row(field), per_line, rows, blank_cells, accepts, std::move(text), false};
}

bool is_digit(int ch) { return ch >= '0' && ch <= '9'; }

bool accepts_float_char(int ch, const std::string& text) {
    return is_digit(ch) || ch == '.' || (ch == '-' && text.empty());
}

bool accepts_long_char(int ch, const std::string& text) {
    return is_digit(ch) || (ch == '-' && text.empty());
}

bool accepts_printable(int ch, const std::string&) { return ch >= 32 && ch <= 126; }

// Reads the work text as one number; rings the bell when it holds none.
bool read_number(const TypingEdit& e, double& number) {
    if (std::sscanf(e.text.c_str(), "%lf", &number) == 1) {
        return true;
    }
    con_putc('\a');
    return false;
}

void rewrite(TypingEdit& e, const char* value) {
    e.text = value;
    show_text(e);
}

// Shows the number stored (value, as the field writes it). A typed number that had to be
// limited to the range is said so on the form, which then takes one more Enter to end.
void show_stored_number(TypingEdit& e, bool limited, const char* value) {
    if (limited && e.typed) {
        char note[80];
        std::snprintf(note, sizeof note, "%s is limited to %s", e.text.c_str(), value);
        note_limited_number(e.field, note);
    } else {
        note_number_in_range(e.field);
    }
    rewrite(e, value);
}

// Every key but Esc reads what was typed: a number is not lost by leaving its field with
// Alt+letter.
bool leaves_unread(FormKey key) { return key == FormKey::cancel; }

bool finish_float(TypingEdit& e, FormKey key) {
    double number;
    if (leaves_unread(key)) {
        return true;
    }
    if (!read_number(e, number)) {
        return false;
    }
    // Compared as the field holds it: 0.1 typed is the 0.1 of a range that starts there.
    FloatValue& real = e.field.real;
    const float typed = static_cast<float>(number);
    const bool limited = !(typed >= real.min) || typed > real.max;
    real.value = typed > real.max ? real.max : typed < real.min ? real.min : typed;
    char value[48];
    std::snprintf(value, sizeof value, "%1.*f", real.decimals < 0 ? 0 : real.decimals,
                  double{real.value});
    show_stored_number(e, limited, value);
    return true;
}

bool finish_long(TypingEdit& e, FormKey key) {
    double number;
    if (leaves_unread(key)) {
        return true;
    }
    if (!read_number(e, number)) {
        return false;
    }
    LongValue& whole = e.field.whole;
    const bool limited = number > whole.max || number < whole.min;
    whole.value = number > whole.max   ? whole.max
                  : number < whole.min ? whole.min
                                       : static_cast<int32_t>(number);
    char value[24];
    std::snprintf(value, sizeof value, "%ld", static_cast<long>(whole.value));
    show_stored_number(e, limited, value);
    return true;
}

// A text field keeps what was typed whatever key ends it.
bool finish_text(TypingEdit& e, FormKey) {
    if (e.field.text != nullptr) {
        std::memcpy(e.field.text, e.text.c_str(), e.text.size() + 1);
    }
    return true;
}

std::string text_of(const FormField& field) { return field.text != nullptr ? field.text : ""; }

} // namespace

FormKeyPress edit_float_field(FormField& field) {
    char value[48];
    std::snprintf(value, sizeof value, "%1.*f", field.real.decimals < 0 ? 0 : field.real.decimals,
                  double{field.real.value});
    TypingEdit e = make_edit(field, ONE_LINE, 1, field.width + 1, accepts_float_char, value);
    return type_until_end(e, finish_float);
}

FormKeyPress edit_long_field(FormField& field) {
    TypingEdit e = make_edit(field, ONE_LINE, 1, field.width + 1, accepts_long_char,
                             std::to_string(field.whole.value));
    return type_until_end(e, finish_long);
}

FormKeyPress edit_string_field(FormField& field) {
    TypingEdit e =
        make_edit(field, ONE_LINE, 1, field.width + 1, accepts_printable, text_of(field));
    return type_until_end(e, finish_text);
}

FormKeyPress edit_multiline_field(FormField& field) {
    const int per_line = field.lines.chars_per_line > 0 ? field.lines.chars_per_line : 1;
    const int rows = field.lines.line_count > 0 ? field.lines.line_count : 1;
    TypingEdit e = make_edit(field, per_line, rows, per_line, accepts_printable, text_of(field));
    return type_until_end(e, finish_text);
}
