/*
 * Keeps back the bytes after an Esc until they form a key, run out of time or fill the buffer, and
 * assembles UTF-8 characters on the side. Both unfinished states live in the KeyDecoder, and at
 * most one of them is active. Feeding a byte first runs the tick, then hands the byte to the
 * pending sequence, to the open UTF-8 character, or to a fresh start. The caller must also tick
 * when no bytes arrive, since nothing else releases a lone Esc. Finished keys are appended to out
 * in the order they were typed.
 */
#include "platform/key_decoder.h"

#include "platform/cp437.h"
#include "platform/keyboard.h"

#include <cstring>

namespace {

struct Sequence {
    const char* bytes; // after the Esc
    uint8_t scan;
};

// Escape sequences of the keys the program knows, as xterm, tmux and the Linux console
// send them.
constexpr Sequence SEQUENCES[] = {
    {"[A", SCAN_UP},        {"[B", SCAN_DOWN},       {"[C", SCAN_RIGHT},    {"[D", SCAN_LEFT},
    {"OA", SCAN_UP},        {"OB", SCAN_DOWN},       {"OC", SCAN_RIGHT},    {"OD", SCAN_LEFT},
    {"[H", SCAN_HOME},      {"OH", SCAN_HOME},       {"[1~", SCAN_HOME},    {"[7~", SCAN_HOME},
    {"[F", SCAN_END},       {"OF", SCAN_END},        {"[4~", SCAN_END},     {"[8~", SCAN_END},
    {"[5~", SCAN_PAGE_UP},  {"[6~", SCAN_PAGE_DOWN}, {"[2~", SCAN_INSERT},  {"[3~", SCAN_DELETE},
    {"[Z", SCAN_SHIFT_TAB}, {"OP", SCAN_F1},         {"OQ", SCAN_F1 + 1},   {"OR", SCAN_F1 + 2},
    {"OS", SCAN_F1 + 3},    {"[11~", SCAN_F1},       {"[12~", SCAN_F1 + 1}, {"[13~", SCAN_F1 + 2},
    {"[14~", SCAN_F1 + 3},  {"[[A", SCAN_F1},        {"[[B", SCAN_F1 + 1},  {"[[C", SCAN_F1 + 2},
    {"[[D", SCAN_F1 + 3},   {"[[E", SCAN_F1 + 4},    {"[15~", SCAN_F1 + 4}, {"[17~", SCAN_F1 + 5},
    {"[18~", SCAN_F1 + 6},  {"[19~", SCAN_F1 + 7},   {"[20~", SCAN_F1 + 8}, {"[21~", SCAN_F1 + 9},
};

// Bytes without a case here pass through as their own character code with scan code 0; a carriage
// return is already KEY_ENTER, so only the line feed needs translating.
void emit_char(uint8_t ch, std::vector<KeyEvent>& out) {
    switch (ch) {
    case 0x03: out.push_back({0, 0, true}); return;
    case 0x7F: out.push_back({KEY_BACKSPACE, 0x0E, false}); return;
    case '\n': out.push_back({KEY_ENTER, 0x1C, false}); return;
    default: out.push_back({ch, 0, false}); return;
    }
}

// Searches the upper half of code page 437 for the character, so é (0xE9) comes out as 0x82. A
// character the code page lacks there produces no key at all.
void emit_unicode(uint32_t code, std::vector<KeyEvent>& out) {
    for (int ch = 0x80; ch <= 0xFF; ++ch) {
        if (cp437_to_unicode(static_cast<uint8_t>(ch)) == code) {
            out.push_back({static_cast<uint8_t>(ch), 0, false});
            return;
        }
    }
}

// A CSI sequence ends with a byte 0x40-0x7E; an SS3 (Esc O) sequence after one byte.
bool sequence_complete(const uint8_t* bytes, int count) {
    if (count >= 1 && bytes[0] != '[' && bytes[0] != 'O') {
        return true; // Esc and one character: Alt+letter
    }
    if (count < 2) {
        return false;
    }
    if (bytes[0] == 'O') {
        return true;
    }
    if (bytes[0] == '[') {
        // The second "[" lies in the range of final bytes, so without this test the sequence would
        // end one byte early and the letter after it would be typed as text.
        if (count == 2 && bytes[1] == '[') {
            return false; // the Linux console's "Esc [ [ A" function keys
        }
        // Parameters lie below 0x40 and keep the sequence open: in "[1;5A" the bytes 1, ; and 5 do
        // not end it, but A (0x41) does.
        const uint8_t last = bytes[count - 1];
        return last >= 0x40 && last <= 0x7E && !(count == 2 && last == '[');
    }
    return true;
}

// Looks the finished sequence up; modifier parameters ("[1;5A") are ignored.
uint8_t sequence_scan(const uint8_t* bytes, int count) {
    char text[32] = {};
    // The feed ends a sequence at 31 bytes with its Esc, so count is at most 30 and the zeroed
    // buffer still ends the string for strcmp.
    std::memcpy(text, bytes, static_cast<size_t>(count));
    for (const Sequence& s : SEQUENCES) {
        if (std::strcmp(text, s.bytes) == 0) {
            return s.scan;
        }
    }
    if (count >= 4 && text[0] == '[') {
        const char* semicolon = std::strchr(text, ';');
        if (semicolon != nullptr) {
            // "[1;3A" is Alt+Up and the like: keep the key, drop the modifier.
            char plain[32] = {};
            const size_t head = static_cast<size_t>(semicolon - text);
            std::memcpy(plain, text, head);
            const char final_byte = text[count - 1];
            // With "~" the number names the key, so "[5;3~" becomes "[5~", Page Up. With a letter
            // the letter names it and the number goes too, so "[1;5A" becomes "[A", Up.
            if (final_byte == '~') {
                plain[head] = '~';
            } else {
                plain[0] = '[';
                plain[1] = final_byte;
                plain[2] = '\0';
            }
            for (const Sequence& s : SEQUENCES) {
                if (std::strcmp(plain, s.bytes) == 0) {
                    return s.scan;
                }
            }
        }
    }
    return 0;
}

void finish_sequence(KeyDecoder& d, std::vector<KeyEvent>& out) {
    // pending[0] is the Esc.
    const uint8_t* rest = d.pending + 1;
    const int count = d.pending_count - 1;
    if (count == 1 && rest[0] != '[' && rest[0] != 'O') {
        const uint8_t scan = letter_scan_code(static_cast<char>(rest[0]));
        if (scan != 0) {
            out.push_back({0, scan, false}); // Alt+letter
        } else {
            // A digit or sign has no Alt scan code here, so Esc and the character are given out as
            // two separate keys.
            out.push_back({KEY_ESC, 0x01, false});
            emit_char(rest[0], out);
        }
    } else {
        const uint8_t scan = sequence_scan(rest, count);
        // An unknown sequence yields no key, but its bytes are still used up, so they never show
        // as typed characters.
        if (scan != 0) {
            out.push_back({0, scan, false});
        }
    }
    d.pending_count = 0;
}

} // namespace

bool key_decoder_waiting(const KeyDecoder& decoder) { return decoder.pending_count > 0; }

// The time runs from the Esc, not from the latest byte, so a sequence has 50 ms in all: at 49 ms
// it is still held, at 50 ms it is resolved.
void key_decoder_tick(KeyDecoder& d, uint64_t now_ms, std::vector<KeyEvent>& out) {
    if (d.pending_count == 0 || now_ms - d.started_ms < LONE_ESC_MS) {
        return;
    }
    if (d.pending_count == 1) {
        out.push_back({KEY_ESC, 0x01, false});
    } else if (d.pending_count == 2 && (d.pending[1] == '[' || d.pending[1] == 'O')) {
        // Esc followed by "[" or "O" typed by hand: an Alt+O, or Esc and "[".
        if (d.pending[1] == 'O') {
            out.push_back({0, letter_scan_code('O'), false});
        } else {
            out.push_back({KEY_ESC, 0x01, false});
            emit_char('[', out);
        }
    }
    // A longer unfinished sequence is dropped.
    d.pending_count = 0;
}

void key_decoder_feed(KeyDecoder& d, uint8_t byte, uint64_t now_ms, std::vector<KeyEvent>& out) {
    // Time must be settled before the byte is looked at. With an Esc at 0 ms and an x at 60 ms,
    // this gives Esc and then x; without it the two would join into Alt+X.
    key_decoder_tick(d, now_ms, out);
    if (d.pending_count > 0) {
        if (byte == KEY_ESC && d.pending_count == 1) {
            // Esc Esc: the first is a key of its own.
            out.push_back({KEY_ESC, 0x01, false});
            // The second Esc takes the place of the first: pending[0] already holds the same byte,
            // so only the clock starts again.
            d.started_ms = now_ms;
            return;
        }
        // Length stops at 31 of the 32 bytes, and reaching it forces the finish below even when no
        // final byte has come.
        if (d.pending_count < static_cast<int>(sizeof d.pending) - 1) {
            d.pending[d.pending_count++] = byte;
        }
        if (sequence_complete(d.pending + 1, d.pending_count - 1) ||
            d.pending_count == static_cast<int>(sizeof d.pending) - 1) {
            finish_sequence(d, out);
        }
        return;
    }
    if (d.utf8_left > 0) {
        if ((byte & 0xC0) == 0x80) {
            d.utf8_code = (d.utf8_code << 6) | (byte & 0x3F);
            if (--d.utf8_left == 0) {
                emit_unicode(d.utf8_code, out);
            }
            return;
        }
        // A byte that does not continue the character abandons it and is then handled below as a
        // start of its own.
        d.utf8_left = 0;
    }
    // A continuation byte with no character open, or a byte from 0xF8 up, matches no branch and is
    // dropped.
    if (byte == KEY_ESC) {
        d.pending[0] = byte;
        d.pending_count = 1;
        d.started_ms = now_ms;
    } else if (byte >= 0xC0 && byte < 0xF8) {
        // The lead byte tells how many bytes follow, and the mask keeps its payload bits. For é,
        // sent as C3 A9, one byte follows and the code starts as 3; then 3 * 64 + 0x29 gives 0xE9.
        d.utf8_left = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
        d.utf8_code = byte & (0x3F >> d.utf8_left);
    } else if (byte < 0x80) {
        emit_char(byte, out);
    }
}
