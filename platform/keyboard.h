// The keyboard queue, as the PC BIOS keeps it: each key is a character code and a scan
// code. Ordinary keys are read as their character code; an extended key (arrows, function
// keys, Alt+letter) is read as 0 followed by its scan code. Front ends feed the queue.
#pragma once

#include <cstdint>

// Scan codes of the extended keys the program uses.
constexpr uint8_t SCAN_SHIFT_TAB = 15;
constexpr uint8_t SCAN_F1 = 59; // F1-F10 are 59-68
constexpr uint8_t SCAN_HOME = 71;
constexpr uint8_t SCAN_UP = 72;
constexpr uint8_t SCAN_PAGE_UP = 73;
constexpr uint8_t SCAN_LEFT = 75;
constexpr uint8_t SCAN_RIGHT = 77;
constexpr uint8_t SCAN_END = 79;
constexpr uint8_t SCAN_DOWN = 80;
constexpr uint8_t SCAN_PAGE_DOWN = 81;
constexpr uint8_t SCAN_INSERT = 82;
constexpr uint8_t SCAN_DELETE = 83;

constexpr uint8_t KEY_BACKSPACE = 8;
constexpr uint8_t KEY_TAB = 9;
constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t KEY_ESC = 27;

// Scan code of a letter key (A-Z, either case), as Alt+letter reports it; 0 for others.
uint8_t letter_scan_code(char letter);

// Adds a key; a full queue drops the key and sounds the bell, as the BIOS does.
void kbd_push(uint8_t ascii, uint8_t scan);
void kbd_push_extended(uint8_t scan);

// True when a key (or the second code of an extended key) is waiting. Gathers input from
// the front end first, without waiting.
bool kbd_hit();
// The character code of the first waiting key without removing it (0 for an extended
// key), or -1 when none is waiting.
int kbd_peek();
// Removes and returns the next code, waiting for a key when none is there.
int kbd_read();
// When an ordinary key with this character code waits anywhere in the queue, drops every
// other waiting key (both codes of an extended key, and the second code of one half read),
// so that this key is the only one left, and returns true; otherwise changes nothing and
// returns false. Gathers input from the front end first, also when keys are waiting.
bool kbd_keep_only(uint8_t ascii);
// Waits up to timeout_ms for a key; returns true when one is waiting. Sleeps meanwhile.
bool kbd_wait(uint32_t timeout_ms);
// Sleeps for up to us microseconds while the program works (it does not wait for a key:
// a key script takes no step), and ends early when a key comes; true when one came. Keys
// that were waiting already do not end it.
bool kbd_sleep_us(uint64_t us);
// Empties the queue (tests, and the start of a scripted run).
void kbd_reset();
int kbd_queued();
