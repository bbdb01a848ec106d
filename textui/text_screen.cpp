#include "textui/text_screen.h"

#include "core/settings.h"
#include "platform/textscreen.h"
#include "textui/main_menu.h"
#include "textui/status_messages.h"

TextColours text_colours = {};

namespace {

int start_text_mode = TEXT_MODE_C80;

constexpr TextColours COLOR_ROLES = {};
constexpr TextColours MONOCHROME_ROLES = {15, 0, 7, 0, 7, 15, 7, 0, 0, 7, 0, 7, 15};
constexpr TextColours NITEVISION_ROLES = {12, 0, 4, 0, 4, 5, 4, 0, 0, 4, 0, 4, 5};

// The roles of one scheme; false for a number that names no scheme.
bool colour_scheme_roles(int scheme, TextColours& out) {
    switch (scheme) {
    case COLOUR_SCHEME_COLOR: out = COLOR_ROLES; return true;
    case COLOUR_SCHEME_MONOCHROME: out = MONOCHROME_ROLES; return true;
    case COLOUR_SCHEME_NITEVISION: out = NITEVISION_ROLES; return true;
    default: return false;
    }
}

} // namespace

void set_colour_scheme() { colour_scheme_roles(settings.Color_display, text_colours); }

int text_mode_at_start() { return start_text_mode; }

void init_text_ui() {
    const int mode = con_text_mode();
    start_text_mode = mode;
    // The screen is laid out for 80 columns; a black and white mode also means the
    // monochrome scheme.
    switch (mode) {
    case TEXT_MODE_BW40:
        settings.Color_display = COLOUR_SCHEME_MONOCHROME;
        con_set_text_mode(TEXT_MODE_BW80);
        break;
    case TEXT_MODE_C40: con_set_text_mode(TEXT_MODE_C80); break;
    case TEXT_MODE_BW80:
    case TEXT_MODE_MONO: settings.Color_display = COLOUR_SCHEME_MONOCHROME; break;
    default: break;
    }
    set_colour_scheme();
    load_welcome_messages();
    init_main_menu();
}

void use_colours(uint8_t foreground, uint8_t background) {
    con_set_attribute(cell_attribute(foreground, background));
}

void use_screen_colours() { use_colours(text_colours.screen_text, text_colours.screen_back); }
void use_dialog_colours() { use_colours(text_colours.dialog_text, text_colours.dialog_back); }
void use_select_colours() { use_colours(text_colours.select_text, text_colours.select_back); }

void hide_cursor() {
    uint8_t start, end;
    con_get_cursor_shape(start, end);
    con_set_cursor_shape(static_cast<uint8_t>(start | CURSOR_OFF_BIT), end);
}

void show_cursor() {
    uint8_t start, end;
    con_get_cursor_shape(start, end);
    con_set_cursor_shape(static_cast<uint8_t>(start & ~CURSOR_OFF_BIT), end);
}

void park_cursor() { con_goto(1, TEXT_ROWS + 1); }

void fill_across(int column, int row, uint8_t ch, uint8_t attribute, int count) {
    con_goto(column, row);
    for (int i = 0; i < count; ++i) {
        con_put_cell(column + i, row, ch, attribute);
    }
}

void fill_down(int column, int row, uint8_t ch, uint8_t attribute, int count) {
    for (int i = 0; i < count; ++i) {
        con_put_cell(column, row + i, ch, attribute);
    }
}

void put_char_at_cursor(uint8_t ch) { con_put_cell(con_column(), con_row(), ch, con_attribute()); }

void recolour_cell(uint8_t attribute, int column, int row) {
    con_put_cell(column, row, con_cell(column, row).ch, attribute);
}
