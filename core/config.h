// The configuration file "astrivel.cfg": 55 lines of key, " = " and value in a fixed
// order, read at start-up and written at a normal exit.
#pragma once

#include <cstddef>
#include <string>

inline constexpr const char* CONFIG_FILE_NAME = "astrivel.cfg";
inline constexpr int CONFIG_LINE_COUNT = 55;
// A longer file counts as damaged. The program writes about 1.2 KB (at most about 3 KB with
// the widest values); hand editing with generous blanks stays far below this.
inline constexpr size_t CONFIG_FILE_MAX_BYTES = 64 * 1024;

// Reads the file; returns 1 when all 55 values were read, else 0 with every setting at
// its default. The values derived from the settings are set in both cases. Only a regular
// file of at most CONFIG_FILE_MAX_BYTES is read; anything else counts as damaged.
int read_config();
// Runs at the end of every read_config, after the derived values: the program resets there
// what every start begins with that the file does not keep (the camera options). Null
// does nothing.
extern void (*after_read_config)();
// Writes all 55 lines; a file that cannot be written is left as it was, without a message
// on the screen.
void write_config();
// The system's error number of the last write_config, 0 when it wrote the file.
int config_write_error();
// After a failed write at exit, the line for standard error that says the settings were not
// saved and why; empty when they were.
std::string unsaved_settings_message();

// The file's text for the current settings, and the reading of such a text, as the two
// operations above use them.
std::string format_config();
bool parse_config(const std::string& text);
