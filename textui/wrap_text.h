// Word wrapping of message texts into the lines of a box.
#pragma once

#include <string>
#include <vector>

// Longest message text that is wrapped; the rest is dropped.
constexpr int WRAP_TEXT_LIMIT = 250;
// No limit on the number of lines printed.
constexpr int WRAP_ALL_LINES = 1 << 30;

// The lines of message (its first 250 characters) for a box width characters wide. A line
// feed ends a line; a longer line is broken at the last blank within the width (the blank
// is dropped), or cut hard at the width when it has none (the character at the cut is lost).
std::vector<std::string> wrap_lines(const char* message, int width);

// Prints the wrapped lines from (column, row) downwards in the current attribute, at most
// max_lines of them.
void wrap_text(const char* message, int column, int row, int width, int max_lines = WRAP_ALL_LINES);
