// Turns the bytes a terminal sends for key presses into keyboard-queue keys. Pure: it is
// fed bytes and the time in milliseconds, so that a lone Esc (which terminals also send as
// the start of every escape sequence) is told apart from a sequence by time alone.
#pragma once

#include <cstdint>
#include <vector>

struct KeyEvent {
    uint8_t ascii = 0;
    uint8_t scan = 0;
    bool is_break = false; // Ctrl-C: the program's Ctrl-Break
    bool operator==(const KeyEvent&) const = default;
};

// A lone Esc becomes the Esc key once this long has passed without a following byte.
constexpr uint64_t LONE_ESC_MS = 50;

struct KeyDecoder {
    uint8_t pending[32] = {};
    int pending_count = 0;
    uint64_t started_ms = 0; // when the pending sequence began
    uint32_t utf8_code = 0;  // a UTF-8 character being assembled
    int utf8_left = 0;
};

void key_decoder_feed(KeyDecoder& decoder, uint8_t byte, uint64_t now_ms,
                      std::vector<KeyEvent>& out);
// Resolves a pending lone Esc (or an unfinished sequence) whose time is up.
void key_decoder_tick(KeyDecoder& decoder, uint64_t now_ms, std::vector<KeyEvent>& out);
// True while bytes are held back waiting for the rest of a sequence.
bool key_decoder_waiting(const KeyDecoder& decoder);
