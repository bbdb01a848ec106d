// What many dialogs share: the Yes/No choice list and the working copy of a text setting
// that a string field edits.
#pragma once

#include <cstddef>
#include <cstdint>

// The choice list of a Yes/No field ("Yes" is index 0).
inline constexpr const char* const YES_NO_CHOICES[] = {"Yes", "No"};
inline constexpr int16_t YES_NO_COUNT = 2;
inline constexpr int16_t CHOICE_YES = 0;
inline constexpr int16_t CHOICE_NO = 1;

// Copies as much of the text as the buffer holds, always ending it.
inline void copy_field_text(char* buffer, size_t size, const char* text) {
    size_t i = 0;
    for (; i + 1 < size && text[i] != '\0'; ++i) {
        buffer[i] = text[i];
    }
    buffer[i] = '\0';
}
