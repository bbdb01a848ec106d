#include "textui/status_messages.h"

#include "platform/textscreen.h"
#include "textui/text_screen.h"
#include "textui/windows.h"

#include <cstring>

StatusMessageList status_messages = {};

namespace {

constexpr int STATUS_COLUMN = 3;
constexpr int STATUS_FIRST_ROW = 17;
// The rows of the messages are the interior of this rectangle.
constexpr TextRect STATUS_LINES_RECT = {1, 16, 80, 23};

constexpr const char* WELCOME_LINES[] = {
    "Welcome to the KV9 ASTRIVEL Program",
    "Version 1.0 for Linux: camera on a serial port, in a window or a terminal",
    "Choose a command by its highlighted letter, or with the arrow keys and Enter",
    "Esc leaves a form or an image view; Q quits and keeps the settings",
};

void append(const char* text) {
    StatusMessageList& list = status_messages;
    if (list.count == STATUS_MESSAGE_LINES) {
        std::memmove(list.entries[0], list.entries[1],
                     sizeof list.entries[0] * (STATUS_MESSAGE_LINES - 1));
        list.count = STATUS_MESSAGE_LINES - 1;
    }
    char* entry = list.entries[list.count++];
    std::strncpy(entry, text, STATUS_MESSAGE_WIDTH);
    entry[STATUS_MESSAGE_WIDTH] = '\0';
}

} // namespace

void load_welcome_messages() {
    status_messages = {};
    for (const char* line : WELCOME_LINES) {
        append(line);
    }
}

void post_status_message(const char* text) {
    append(text);
    redraw_status_messages();
}

void redraw_status_messages() {
    con_set_foreground(text_colours.status_text);
    for (int i = 0; i < status_messages.count; ++i) {
        con_goto(STATUS_COLUMN, STATUS_FIRST_ROW + i);
        con_printf("%-77s", status_messages.entries[i]);
    }
    con_set_foreground(text_colours.screen_text);
    park_cursor();
}

void clear_status_messages() {
    if (status_messages.count == 0) {
        return;
    }
    status_messages.count = 0;
    clear_box_interior(STATUS_LINES_RECT);
}
