// The screen written as a PNG file, for the headless front end and for people checking
// what a run showed.
#pragma once

#include "platform/graphics_picture.h"

#include <string>

bool write_picture_png(const std::string& path, const ScreenPicture& picture);
// The current screen (graphics or text) as a PNG.
bool gr_write_png(const std::string& path);
// At exit: when ASTRIVEL_DUMP names a file and the screen shows graphics, writes the
// graphics screen to that name with ".png" appended.
void gr_dump_png_at_exit();
