// Code page 437, the PC's character set, and its Unicode equivalents (including the
// pictures the PC shows for the control codes 0x01-0x1F and 0x7F).
#pragma once

#include <cstdint>
#include <string>

char32_t cp437_to_unicode(uint8_t ch);
// The code page 437 character of a Unicode character (0 when it has none).
uint8_t cp437_from_unicode(char32_t ch);
// Appends the UTF-8 form of the character.
void append_utf8(std::string& out, char32_t code);
