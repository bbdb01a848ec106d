/*
 * Lays out, draws and runs a dialog form, one at a time, over a shared array of field records. A
 * caller first sets the layout, which resets the records, then the values, and then calls
 * run_form, which draws the form and passes the cursor from one field's editor to the next until
 * Enter or Esc. Drawing also puts numbers and choices into range and records the screen columns
 * the editors work from, so it has to come before editing. The editors reach back through
 * current_form and read_form_key, and report a limited number through the note functions, which
 * make run_form hold back one Enter.
 */
#include "textui/forms.h"

#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "textui/text_screen.h"
#include "textui/windows.h"

#include <cstdio>
#include <cstring>

FormField form_fields[FORM_FIELDS] = {};
Form shared_form = {1, 1, 1, 1, "", 0, 0, form_fields};

namespace {

// run_form points this at its argument and leaves it there on return, so that form must stay alive
// as long as current_form or the drawing functions may be used.
Form* active_form = &shared_form;
// The field whose limited number the bottom edge of the form being run tells of (none:
// the plain edge), and whether Enter has not been pressed since a number was limited.
const FormField* noted_field = nullptr;
// Separate from noted_field because the note stays on the edge after the held-back Enter has
// cleared this flag.
bool limit_unseen = false;

void draw_note(const char* note) {
    const Form& form = *active_form;
    hide_cursor();
    use_dialog_colours();
    draw_bottom_edge({form.left, form.top, form.right, form.bottom}, note);
    show_cursor();
}

// Fields that take the cursor; a static text (or an unknown kind) is only shown.
bool is_editable(const FormField& field) {
    switch (field.kind) {
    case string_field:
    case float_field:
    case long_field:
    case choice_field:
    case multiline_field: return true;
    default: return false;
    }
}

// The record's count is a byte that may exceed the array; the loops over fields use this bounded
// count instead.
int field_count(const Form& form) {
    return form.field_count <= FORM_FIELDS ? form.field_count : FORM_FIELDS;
}

// A negative precision given to printf counts as left out and would print six decimals, hence the
// lower bound of 0.
int decimals_of(const FloatValue& real) {
    constexpr int MOST_DECIMALS = 9;
    return real.decimals < 0 ? 0 : real.decimals > MOST_DECIMALS ? MOST_DECIMALS : real.decimals;
}

// Puts a number into its field's range before it is shown; a value that is not a number
// (a damaged setting) becomes the minimum.
void limit_float(FloatValue& real) {
    // Comparisons with NaN are false, so the negated test catches it, where value < min would let
    // it pass both branches.
    if (!(real.value >= real.min)) {
        real.value = real.min;
    } else if (real.value > real.max) {
        real.value = real.max;
    }
}

void limit_long(LongValue& whole) {
    whole.value = whole.value < whole.min   ? whole.min
                  : whole.value > whole.max ? whole.max
                                            : whole.value;
}

uint8_t select_attribute() {
    return cell_attribute(text_colours.select_text, text_colours.select_back);
}

// The label, and the value area blanked in the select colours with the value in it.
void draw_typed_value(FormField& field, int row, const char* value) {
    // The label has just been printed, so the console column is where the value begins. The area
    // is one cell wider than the text, for the cursor after the last character: width 5 at column
    // 20 fills 20 to 25.
    field.value_column = static_cast<uint8_t>(con_column());
    fill_across(field.value_column, row, ' ', select_attribute(), field.width + 1);
    use_select_colours();
    con_puts(value);
    field.cursor_column = static_cast<uint8_t>(field.value_column + std::strlen(value));
}

void draw_choices(FormField& field) {
    field.value_column = static_cast<uint8_t>(con_column());
    const int count = laid_out_choices(field.choice);
    if (field.choice.selected < 0 || field.choice.selected >= count) {
        field.choice.selected = 0; // a damaged setting shows the first choice
    }
    for (int i = 0; i < count; ++i) {
        // Set again for each choice, so that neither the gap nor the text after the selected
        // choice takes the select colours.
        use_dialog_colours();
        if (i > 0) {
            con_puts("   ");
        }
        if (i == field.choice.selected) {
            use_select_colours();
        }
        con_puts(field.choice.choices[i]);
    }
}

void draw_multiline(FormField& field, int row) {
    MultilineValue& lines = field.lines;
    const int per_line = lines.chars_per_line;
    field.value_column = static_cast<uint8_t>(con_column());
    // Rounds up, so a partly filled last row counts: width 100 at 40 per line gives 139 / 40 = 3
    // rows. The divisor must not be 0, which set_multiline_field sees to.
    lines.line_count = static_cast<uint8_t>((field.width + per_line - 1) / per_line);
    for (int line = 0; line < lines.line_count; ++line) {
        fill_across(field.value_column, row + line, ' ', select_attribute(), per_line);
    }
    const char* text = field.text != nullptr ? field.text : "";
    const int length = static_cast<int>(std::strlen(text));
    lines.current_line = 0;
    field.cursor_column = field.value_column;
    use_select_colours();
    // A text of 50 characters at 40 per line is written as pieces of 40 and 10, leaving
    // current_line at 1 and the cursor column 10 past the value's start. Text beyond the last row
    // is not shown.
    for (int start = 0, line = 0; start < length && line < lines.line_count;
         start += per_line, ++line) {
        con_goto(field.value_column, row + line);
        const int piece = length - start < per_line ? length - start : per_line;
        con_printf("%.*s", piece, text + start);
        lines.current_line = static_cast<uint8_t>(line);
        field.cursor_column = static_cast<uint8_t>(field.value_column + piece);
    }
}

// The next field that takes the cursor from index in direction step (+1, -1), wrapping
// round; -1 when no field does.
int step_to_editable(const Form& form, int index, int step) {
    const int count = field_count(form);
    for (int n = 1; n <= count; ++n) {
        // The added count keeps a backward step from going negative: from index 0 of 4 fields,
        // step -1 gives -1, then 3. The last candidate is index itself, so a lone editable field
        // leads back to itself.
        const int candidate = ((index + step * n) % count + count) % count;
        if (is_editable(form.fields[candidate])) {
            return candidate;
        }
    }
    return -1;
}

FormKeyPress edit_field(FormField& field) {
    switch (field.kind) {
    case string_field: return edit_string_field(field);
    case float_field: return edit_float_field(field);
    case long_field: return edit_long_field(field);
    case choice_field: return edit_choice_field(field);
    case multiline_field: return edit_multiline_field(field);
    default: return read_form_key();
    }
}

} // namespace

// Drawing and the choice editor both count with this, so they agree on the choices shown, and the
// editor's column array of the same size cannot overflow.
int laid_out_choices(const ChoiceValue& choice) {
    if (choice.choices == nullptr || choice.count < 0) {
        return 0;
    }
    return choice.count < FORM_MAX_CHOICES ? choice.count : FORM_MAX_CHOICES;
}

void set_form_layout(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, const char* title,
                     uint8_t initial_field, const FieldLayout* layout, int count) {
    count = count < 0 ? 0 : count > FORM_FIELDS ? FORM_FIELDS : count;
    // The record holds bottom before right, unlike the parameters, so the two change places here.
    shared_form = {left,          top,        bottom, right, title, static_cast<uint8_t>(count),
                   initial_field, form_fields};
    for (int i = 0; i < count; ++i) {
        const FieldLayout& l = layout[i];
        FormField& f = form_fields[i];
        // Clears the values, ranges, text pointers and typed marks of the previous dialog, which
        // is why the set operations must come after the layout.
        f = {};
        f.column = l.column;
        f.row = l.row;
        f.kind = l.kind;
        f.label = l.label;
        f.hotkey = l.hotkey_letter != 0 ? letter_scan_code(l.hotkey_letter) : 0;
        f.hotkey_offset = l.hotkey_offset;
        f.width = l.width;
    }
}

// The number is stored as given, even outside the range; draw_field limits it.
void set_long_field(int index, int32_t value, int32_t min, int32_t max) {
    form_fields[index].whole = {value, min, max};
}

void set_float_field(int index, float value, float min, float max, int16_t decimals) {
    form_fields[index].real = {value, min, max, decimals};
}

// Only the pointer to the list is kept, so the list must outlive the form's use.
void set_choice_field(int index, const char* const* choices, int16_t count, int16_t selected) {
    form_fields[index].choice = {selected, count, choices};
}

// The editor writes into this buffer whichever key ends it, Esc included, so a caller that must be
// able to cancel passes a working copy.
void set_string_field(int index, char* text) { form_fields[index].text = text; }

void set_multiline_field(int index, char* text, uint8_t chars_per_line) {
    form_fields[index].text = text;
    form_fields[index].lines.chars_per_line = chars_per_line > 0 ? chars_per_line : 1;
}

// Drawing has already limited the number, so this can differ from the value set even when the user
// typed nothing.
int32_t get_long_field(int index) { return form_fields[index].whole.value; }
float get_float_field(int index) { return form_fields[index].real.value; }
int16_t get_choice_field(int index) { return form_fields[index].choice.selected; }
char* get_string_field(int index) { return form_fields[index].text; }
bool field_typed(int index) { return form_fields[index].typed; }

Form& current_form() { return *active_form; }

void draw_field(int index) {
    const Form& form = *active_form;
    FormField& field = form.fields[index];
    const int label_column = form.left + field.column;
    const int row = form.top + field.row;
    char value[48];
    use_dialog_colours();
    con_goto(label_column, row);
    switch (field.kind) {
    case string_field:
        con_printf("%s: ", field.label);
        draw_typed_value(field, row, field.text != nullptr ? field.text : "");
        break;
    case float_field: {
        limit_float(field.real);
        const int decimals = decimals_of(field.real);
        const double min = field.real.min;
        const double max = field.real.max;
        // From 1000 up the maximum is shown without decimals to keep the label short: 0 to 5000
        // with one decimal reads (0.0-5000), while 0 to 10 reads (0.0-10.0).
        if (max >= 1000) {
            con_printf("%s (%#1.*f-%1.0f): ", field.label, decimals, min, max);
        } else {
            con_printf("%s (%#1.*f-%#1.*f): ", field.label, decimals, min, decimals, max);
        }
        std::snprintf(value, sizeof value, "%#-1.*f", decimals, double{field.real.value});
        draw_typed_value(field, row, value);
        break;
    }
    case long_field:
        limit_long(field.whole);
        con_printf("%s (%ld-%ld): ", field.label, static_cast<long>(field.whole.min),
                   static_cast<long>(field.whole.max));
        std::snprintf(value, sizeof value, "%ld", static_cast<long>(field.whole.value));
        draw_typed_value(field, row, value);
        break;
    case choice_field:
        con_printf("%s: ", field.label);
        draw_choices(field);
        break;
    case multiline_field:
        con_printf("%s: ", field.label);
        draw_multiline(field, row);
        break;
    default: con_printf("%s", field.label); break;
    }
    // Done after the label is printed, which would otherwise paint over the hotkey's colour.
    if (is_editable(field)) {
        recolour_cell(cell_attribute(text_colours.menu_hotkey, text_colours.dialog_back),
                      label_column + field.hotkey_offset, row);
    }
    use_dialog_colours();
}

void draw_form() {
    const Form& form = *active_form;
    use_dialog_colours();
    draw_window({form.left, form.top, form.right, form.bottom}, true, form.title);
    for (int i = 0; i < field_count(form); ++i) {
        draw_field(i);
    }
}

FormKeyPress read_form_key() {
    const int key = kbd_read();
    switch (key) {
    case KEY_ENTER: return {FormKey::accept};
    case KEY_ESC: return {FormKey::cancel};
    case KEY_TAB: return {FormKey::next};
    // An extended key arrives as 0 followed by its scan code, so a second read must follow or the
    // scan code would be taken for the next key.
    case 0: break;
    default: return {FormKey::character, key};
    }
    const int scan = kbd_read();
    switch (scan) {
    case SCAN_DOWN: return {FormKey::next};
    case SCAN_SHIFT_TAB:
    case SCAN_UP: return {FormKey::previous};
    case SCAN_DELETE: return {FormKey::clear};
    case SCAN_RIGHT: return {FormKey::right};
    case SCAN_LEFT: return {FormKey::left};
    default: break;
    }
    const Form& form = *active_form;
    // With the same hotkey on two fields the first one wins. Static texts are skipped, so a jump
    // leads only to a field that has an editor.
    for (int i = 0; i < field_count(form); ++i) {
        const FormField& field = form.fields[i];
        if (field.hotkey != 0 && field.hotkey == scan && is_editable(field)) {
            return {FormKey::jump, 0, i};
        }
    }
    return {FormKey::other_key};
}

// Only one field is remembered: a limit in a second field replaces the first one's note.
void note_limited_number(const FormField& field, const char* note) {
    draw_note(note);
    noted_field = &field;
    limit_unseen = true;
}

void note_number_in_range(const FormField& field) {
    // Another field's valid number must not remove the note, so the field's address is compared.
    if (noted_field == &field) {
        draw_note("");
        noted_field = nullptr;
        limit_unseen = false;
    }
}

int run_form(Form& form) {
    active_form = &form;
    // Dialogs reuse the same field records, so a pointer left from an earlier run could match a
    // field of this form.
    noted_field = nullptr;
    limit_unseen = false;
    draw_form();
    show_cursor();
    // A form whose first field is a static text starts on the next field that takes the
    // cursor; a form without one takes only Enter and Esc.
    const int count = field_count(form);
    int index = -1;
    if (count > 0) {
        const int initial = form.initial_field < count ? form.initial_field : 0;
        index = is_editable(form.fields[initial]) ? initial : step_to_editable(form, initial, 1);
    }
    FormKey ending = FormKey::cancel;
    for (;;) {
        const FormKeyPress press = index >= 0 ? edit_field(form.fields[index]) : read_form_key();
        // With a maximum of 100, typing 500 and Enter stores 100 and shows the note; that Enter is
        // dropped here and the same field is edited again. If Tab ended the field instead, the
        // flag stays set and the next Enter elsewhere is dropped.
        if (press.key == FormKey::accept && limit_unseen) {
            limit_unseen = false; // the next Enter ends the form
            continue;
        }
        if (press.key == FormKey::accept || press.key == FormKey::cancel) {
            ending = press.key;
            break;
        }
        if (index < 0) {
            continue;
        }
        if (press.key == FormKey::next) {
            // Cannot give -1 here, since the current field is itself editable.
            index = step_to_editable(form, index, 1);
        } else if (press.key == FormKey::previous) {
            index = step_to_editable(form, index, -1);
        } else if (press.key == FormKey::jump) {
            index = press.field;
        }
    }
    hide_cursor();
    park_cursor();
    use_screen_colours();
    // Only the screen is put back; the fields keep their values after Esc as well, so the caller
    // must check the result before reading them.
    restore_saved_area();
    return ending == FormKey::accept ? 1 : 0;
}

void clear_edit_area(int column, int row, int n) {
    hide_cursor();
    // The one-line editors pass width + 1, which blanks the same cells draw_typed_value filled,
    // the cursor's cell included.
    fill_across(column, row, ' ', select_attribute(), n);
    con_goto(column, row);
    show_cursor();
}
