// Waiting for a window's events on its display connection itself, where the display is an
// X server: SDL's own wait asks the server for events two or three times on each wake-up
// before it waits, which for a cursor blinking four times a second is most of what a
// program at rest does.
#pragma once

#include <cstdint>

struct SDL_Window;

// Takes the window's X connection (none where the window is not on X11).
void display_wait_open(SDL_Window* window);
void display_wait_close();
// Whether the waits below are on the X connection; else SDL's wait is the one to use.
bool display_wait_available();
// Waits up to ms for the display to send something (events already received return at
// once); true when it did, and SDL's events are then to be pumped.
bool display_wait(uint64_t ms);
