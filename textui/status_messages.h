// The six-line status message list of the main screen.
#pragma once

void post_status_message(const char* text);
void clear_status_messages();
void redraw_status_messages();
