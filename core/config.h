// The configuration file "astrivel.cfg": 55 lines of key, " = " and value in a fixed
// order, read at start-up and written at a normal exit.
#pragma once

#include <string>

inline constexpr const char* CONFIG_FILE_NAME = "astrivel.cfg";
inline constexpr int CONFIG_LINE_COUNT = 55;

// Reads the file; returns 1 when all 55 values were read, else 0 with every setting at
// its default. The values derived from the settings are set in both cases.
int read_config();
// Runs at the end of every read_config, after the derived values: the program resets there
// what every start begins with that the file does not keep (the camera options). Null
// does nothing.
extern void (*after_read_config)();
// Writes all 55 lines; a file that cannot be written is silently left as it was.
void write_config();

// The file's text for the current settings, and the reading of such a text, as the two
// operations above use them.
std::string format_config();
bool parse_config(const std::string& text);
