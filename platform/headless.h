// The headless front end: no terminal and no window. Keys come from a script, read from the
// file or pipe named by ASTRIVEL_KEYS (standard input when unset), one command a line:
//
//   text <characters>   types the characters; \e Esc, \r Enter, \t Tab, \b Backspace,
//                       \\ a backslash, \xNN any code
//   key <name>...       types named keys (Enter, Esc, Up, F1, Alt-X, ...; see key_names.h)
//   break               Ctrl-Break
//   dump <file>         writes the text screen as 25 lines of UTF-8 text
//   dump-attr <file>    writes the attributes, two hexadecimal digits a cell
//   wait <ms>           lets time pass, then gives the program a turn without a key (so
//                       that what it shows after a while, it shows before the next line)
//   dump-png <file>     writes the graphics screen as a PNG (when graphics are built in)
//   busy <command>      runs the command at the program's first look at the keyboard, also
//                       one that does not wait (an Esc during an exposure, say)
//   # ...               a comment
//
// A command runs only when the program waits for a key and none is queued, so every
// command sees the screen settled after the keys before it. The end of the script is
// Ctrl-Break. ASTRIVEL_DUMP names a file that receives the text screen at exit.
#pragma once

#include <string>

// Set by the graphics screen: writes it as a PNG file.
extern void (*headless_png_dump)(const std::string& path);

// Tests: run the script from a string instead of ASTRIVEL_KEYS.
void headless_set_script(const std::string& script);
// Runs one script line now; returns false when it is not understood.
bool headless_run_line(const std::string& line);
