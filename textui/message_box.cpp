#include "textui/message_box.h"

#include "core/timing.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"

// Minimal forms until the text interface is built: the alert shows its text on the last
// row and waits for a key.
void show_alert(const char* message) {
    con_bell();
    con_goto(1, 25);
    con_printf("%-79.79s", message);
    flush_keyboard();
    if (kbd_read() == 0) {
        kbd_read();
    }
}
void show_info_box(const char*) {}
void print_in_info_box(const char*, int, int) {}
void close_info_box(int) {}
