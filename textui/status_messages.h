// The six-line status message list of the main screen.
#pragma once

#include <cstdint>

constexpr int STATUS_MESSAGE_LINES = 6;
// Widest line the status panel shows; a longer text is cut to it.
constexpr int STATUS_MESSAGE_WIDTH = 77;

// Entries keep their own copy of the text, so a caller may reuse its buffer at once.
struct StatusMessageList {
    char entries[STATUS_MESSAGE_LINES][STATUS_MESSAGE_WIDTH + 1] = {};
    uint8_t count = 0;
};

extern StatusMessageList status_messages;

// Appends one line (dropping the oldest of six) and redraws the list.
void post_status_message(const char* text);
// Empties the list and blanks its rows; nothing when it is already empty.
void clear_status_messages();
void redraw_status_messages();
// The list as the program starts: the four welcome lines.
void load_welcome_messages();
