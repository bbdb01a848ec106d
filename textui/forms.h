// Dialog forms: one shared form record that every dialog fills with its window, its fields
// and their values, runs with run_form, and reads back when the user accepted.
#pragma once

#include <cstdint>

enum FieldKind : int16_t {
    string_field = 0,
    float_field = 1,
    long_field = 2,
    choice_field = 3,
    static_text = 4,
    multiline_field = 5,
};

// What one key press means to a field editor (scoped: its names are common words).
enum class FormKey : int16_t {
    accept = 0,    // Enter
    cancel = 1,    // Esc
    next = 2,      // Tab, Down
    previous = 3,  // Shift-Tab, Up
    clear = 4,     // Del
    right = 5,     // Right
    left = 6,      // Left
    jump = 7,      // Alt+letter of a field's hotkey
    character = 8, // any other ordinary key
    other_key = 9, // any other extended key
};

// A key press as an editor sees it: the key, and the typed character or the jump's target.
struct FormKeyPress {
    FormKey key = FormKey::other_key;
    int character = 0; // for character
    int field = 0;     // for jump: index of the field to go to
};

constexpr int FORM_FIELDS = 16;
// Most choices of a choice field that are laid out.
constexpr int FORM_MAX_CHOICES = 16;

struct FloatValue {
    float value = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
    int16_t decimals = 0; // digits after the point
};

struct LongValue {
    int32_t value = 0;
    int32_t min = 0;
    int32_t max = 0;
};

struct ChoiceValue {
    int16_t selected = 0;
    int16_t count = 0;
    const char* const* choices = nullptr;
};

struct MultilineValue {
    uint8_t chars_per_line = 1;
    uint8_t line_count = 0;   // set when drawn
    uint8_t current_line = 0; // line of the cursor, set when drawn or edited
};

struct FormField {
    uint8_t column = 0; // label column, relative to the form's left frame
    uint8_t row = 0;    // row, relative to the form's top frame
    int16_t kind = static_text;
    const char* label = "";
    uint8_t hotkey = 0;        // scan code of the Alt+letter that jumps here; 0 for none
    uint8_t hotkey_offset = 0; // position in the label of the letter in the hotkey colour
    uint8_t width = 0;         // most characters the user may type
    uint8_t value_column = 0;  // set when drawn: screen column where the value starts
    uint8_t cursor_column = 0; // set when drawn or edited: screen column after the value
    bool typed = false;        // the user typed into the value or cleared it since the layout
    FloatValue real = {};      // float_field
    LongValue whole = {};      // long_field
    char* text = nullptr;      // string_field, multiline_field: caller's buffer, width + 1 bytes
    MultilineValue lines = {}; // multiline_field
    ChoiceValue choice = {};   // choice_field
};

struct Form {
    uint8_t left = 1;
    uint8_t top = 1;
    uint8_t bottom = 1;
    uint8_t right = 1;
    const char* title = "";
    uint8_t field_count = 0;
    uint8_t initial_field = 0;
    FormField* fields = nullptr;
};

extern FormField form_fields[FORM_FIELDS];
extern Form shared_form;

// One field of a dialog's layout table. The hotkey is given as its letter (0 for none).
struct FieldLayout {
    uint8_t column = 0;
    uint8_t row = 0;
    int16_t kind = static_text;
    const char* label = "";
    char hotkey_letter = 0;
    uint8_t hotkey_offset = 0;
    uint8_t width = 0;
};

// Sets the shared form's window and fields from a layout table (at most 16 fields); the
// value parts are then filled with the set operations.
void set_form_layout(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, const char* title,
                     uint8_t initial_field, const FieldLayout* layout, int count);

void set_long_field(int index, int32_t value, int32_t min, int32_t max);
void set_float_field(int index, float value, float min, float max, int16_t decimals);
void set_choice_field(int index, const char* const* choices, int16_t count, int16_t selected);
void set_string_field(int index, char* text);
void set_multiline_field(int index, char* text, uint8_t chars_per_line);
int32_t get_long_field(int index);
float get_float_field(int index);
int16_t get_choice_field(int index);
char* get_string_field(int index);
// Whether the user typed into (or cleared) the field's value since the form was laid out: a
// dialog keeps its own value for a field that was not, which may lie outside the field's
// range or hold more decimals than the field shows.
bool field_typed(int index);

// Draws the form, lets the user fill it in and restores the screen under it. Returns 1
// when the user ended with Enter, 0 with Esc.
int run_form(Form& form);
void draw_form();
void draw_field(int index);

// The form being run, for the editors.
Form& current_form();
// Waits for a key and says what it means in the current form.
FormKeyPress read_form_key();

// The editors: each edits one field of the current form and returns the key that ended it.
FormKeyPress edit_string_field(FormField& field);
FormKeyPress edit_float_field(FormField& field);
FormKeyPress edit_long_field(FormField& field);
FormKeyPress edit_choice_field(FormField& field);
FormKeyPress edit_multiline_field(FormField& field);

// The number of choices of a choice field that are laid out (at most 16).
int laid_out_choices(const ChoiceValue& choice);

// A number typed into field was out of range and limited to it: the form being run says so
// on its bottom edge (note) until that field's number is within range again, and its next
// Enter does not end it, so that the value is seen before anything runs with it; Enter
// once more does.
void note_limited_number(const FormField& field, const char* note);
// The field's number is within its range: a note about it goes.
void note_number_in_range(const FormField& field);

// Blanks n cells of a value area in the select colours and puts the cursor at its start.
void clear_edit_area(int column, int row, int n);
