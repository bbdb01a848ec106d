#include "textui/main_menu.h"

#include "core/app.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"

// Minimal forms until the text interface is built: a title line, and "Q" quits.
void redraw_main_screen(int) {
    con_set_attribute(0x1F);
    con_clear();
    con_goto(3, 1);
    con_puts("ASTRIVEL - press Q to quit");
}
void redraw_current_menu_item(int) {}
void show_data_buffer_status() {}
void poll_main_menu() {
    if (!kbd_hit()) {
        return;
    }
    const int key = kbd_read();
    if (key == 0) {
        kbd_read();
    } else if (key == 'q' || key == 'Q') {
        quit_command();
    }
}
