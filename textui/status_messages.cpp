#include "textui/status_messages.h"

// Minimal forms until the text interface is built.
void post_status_message(const char*) {}
void clear_status_messages() {}
void redraw_status_messages() {}
