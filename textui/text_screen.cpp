#include "textui/text_screen.h"

#include "platform/textscreen.h"

// Minimal forms of the text screen operations until the text interface is built.
void init_text_ui() {}
void set_colour_scheme() {}
void hide_cursor() {}
void show_cursor() {
    uint8_t start, end;
    con_get_cursor_shape(start, end);
    con_set_cursor_shape(static_cast<uint8_t>(start & ~CURSOR_OFF_BIT), end);
}
void park_cursor() { con_goto(1, 26); }
