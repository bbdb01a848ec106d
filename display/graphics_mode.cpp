#include "display/graphics_mode.h"

#include "core/app.h"

// Minimal forms until the graphics screen is built.
int16_t select_graphics_mode() { return 1; }
int16_t enter_graphics() { return 0; }
void leave_graphics() { app.app_state = Menu; }
void close_graphics_layer() {}
