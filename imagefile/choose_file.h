// Choosing an image file: every command that reads one lets the user pick it in the file
// browser from the files under Settings.Path that match Settings.File_filter.
#pragma once

#include "textui/file_browser.h"

#include <string>

// Settings.Path followed by the chosen entry's name, for the messages of the command that
// called the browser.
extern std::string current_file_path;

// Titles of choose_image_file.
constexpr int SELECT_TO_LOAD = 0;
constexpr int SELECT_TO_ADD = 1;
constexpr int SELECT_TO_SUBTRACT = 2;

// Reads the directory and lets the user choose. Returns 1 with the current file path set,
// 0 when the user pressed Esc or the directory could not be read (the error has been
// reported).
int choose_image_file(int title_index);

// The entry chosen last.
const DirEntry& chosen_entry();
