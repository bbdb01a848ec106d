// A text file written line by line, as a log: created (replacing an old file), each write
// on the disk when it returns, so that what was written survives the program and a power
// cut.
#pragma once

#include <string>

struct TextFile;

// Creates the file at the host path; nullptr when it cannot be created.
TextFile* plat_create_text_file(const std::string& host_path);
// Writes the text; false when the write failed.
bool plat_write_text(TextFile* file, const char* text);
void plat_close_text_file(TextFile* file);
