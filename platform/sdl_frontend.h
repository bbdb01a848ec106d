// The window front end: one window that is the whole PC screen.
#pragma once

#include "platform/frontend.h"
#include "platform/graphics_picture.h"

#include <cstdint>
#include <string>

extern const FrontEnd sdl_front_end;

// True when a window can be opened: a display is named in the environment, or SDL was
// told to use a particular video driver.
bool sdl_display_available();
// Why the window did not open (after its open failed), for a line on stderr.
const char* sdl_open_failure();
// What the window shows now, as read back from it (tests and screenshots).
bool sdl_read_window(ScreenPicture& shot);
// The same written as a PNG.
bool sdl_save_window_png(const std::string& path);
// Microseconds the last redraw of the window took.
uint64_t sdl_last_frame_us();
// Redraws of the window since it opened.
uint32_t sdl_frames_drawn();
