// The editor of a choice field: one of a row of texts, chosen with the arrows or a letter.
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "textui/forms.h"
#include "textui/text_screen.h"

#include <cstring>

namespace {

// Matches the three spaces draw_choices writes between the texts; with another value the repainted
// choices would not land on the drawn ones.
constexpr int CHOICE_GAP = 3;

int upper_case(int ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; }

struct ChoiceEdit {
    const FormField& field;
    int row = 0;
    int count = 0;
    int columns[FORM_MAX_CHOICES] = {};
};

void show_choice(const ChoiceEdit& e, int index, bool selected) {
    if (selected) {
        use_select_colours();
    } else {
        use_dialog_colours();
    }
    con_goto(e.columns[index], e.row);
    con_puts(e.field.choice.choices[index]);
}

// A target outside the row is ignored, so the arrows stop at both ends, and the -1 of an unmatched
// letter changes nothing.
void change_selection(const ChoiceEdit& e, int& selected, int target) {
    if (target < 0 || target >= e.count || target == selected) {
        return;
    }
    hide_cursor();
    show_choice(e, selected, false);
    selected = target;
    show_choice(e, selected, true);
    con_goto(e.columns[selected], e.row);
    show_cursor();
}

// The first choice whose first letter is the key's, or -1.
int choice_for_letter(const ChoiceEdit& e, int ch) {
    for (int i = 0; i < e.count; ++i) {
        if (upper_case(static_cast<uint8_t>(e.field.choice.choices[i][0])) == upper_case(ch)) {
            return i;
        }
    }
    return -1;
}

} // namespace

FormKeyPress edit_choice_field(FormField& field) {
    ChoiceEdit e{field, current_form().top + field.row, laid_out_choices(field.choice), {}};
    // Known only once the field has been drawn, as draw_choices sets it.
    int column = field.value_column;
    for (int i = 0; i < e.count; ++i) {
        e.columns[i] = column;
        // With the value at column 20, "Yes" starts at 20 and "No" at 20 + 3 + 3 = 26.
        column += static_cast<int>(std::strlen(field.choice.choices[i])) + CHOICE_GAP;
    }
    int selected = field.choice.selected;
    if (selected < 0 || selected >= e.count) {
        selected = 0;
    }
    // An empty list has no column of its own, so the cursor waits at the value's start.
    con_goto(e.count > 0 ? e.columns[selected] : field.value_column, e.row);
    for (;;) {
        const FormKeyPress press = read_form_key();
        switch (press.key) {
        case FormKey::right: change_selection(e, selected, selected + 1); break;
        case FormKey::left: change_selection(e, selected, selected - 1); break;
        case FormKey::character:
            // The search starts from the first choice each time, so pressing a letter again does
            // not move on to a second choice with that initial.
            change_selection(e, selected, choice_for_letter(e, press.character));
            break;
        case FormKey::other_key: con_putc('\a'); break;
        case FormKey::clear: break;
        default:
            // Esc comes here too and stores the selection; whether it counts is up to the caller,
            // by run_form's result.
            if (e.count > 0) {
                field.choice.selected = static_cast<int16_t>(selected);
            }
            return press;
        }
    }
}
