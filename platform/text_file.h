// A text file written line by line, as a log: created (replacing an old file), each write
// on the disk when it returns, so that what was written survives the program and a power
// cut.
#pragma once

#include <string>

struct TextFile;

// Creates the file at the host path; nullptr when it cannot be created, with the system
// error number in error.
TextFile* plat_create_text_file(const std::string& host_path, int& error);
// Writes the text: 0, or the system error number of a write that failed.
int plat_write_text(TextFile* file, const char* text);
void plat_close_text_file(TextFile* file);
