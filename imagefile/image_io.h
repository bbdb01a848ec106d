// The Image I/O commands that read and write image files and make their directories.
#pragma once

#include <string>

// "Load...": the browser, then the file into the image in memory with its header values.
void load_image_command();
// Loads the file at the host path, named file_name (shown) and shown_path (in messages).
// Returns 1, or 0 after the failure has been reported, with the image in memory and its
// values as they were.
int load_image_file(const std::string& host_path, const char* file_name,
                    const std::string& shown_path);
// "Save...": the image in memory under a typed name in Settings.Path.
void save_image_command();
// The "Warning" form for a name that exists; 1 when the user chooses to replace the file.
int confirm_replace(const char* name);

// "Dark Subtract...": subtracts a dark frame file pixel by pixel.
void dark_subtract_command();
// "Add Image...": adds an image file shifted by an offset.
void add_image_command();
// The "Caution" form when no backup copy can be made; 1 to go on without one.
int confirm_without_backup();

// "Path/Filter...": the directory and the file name pattern of the file commands.
void path_filter_dialog();
// "Create Directory...": a data directory named after today's date.
void create_directory_command();
// Creates the directory; on failure reports it and returns 0.
int make_directory(const char* name);
