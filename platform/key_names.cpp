/*
 * Translates a written key name into the character and scan code pair that the keyboard queue
 * holds. The forms are tried in turn: the table of fixed names, one printable character, F1 to
 * F10, Alt with a letter, and Ctrl with a letter. Names match in either case, but a single
 * character keeps its own. The key is written only on success, so a caller's value survives an
 * unknown name.
 */
#include "platform/key_names.h"

#include "platform/keyboard.h"

#include <cctype>
#include <strings.h>

namespace {

struct NameEntry {
    const char* name;
    NamedKey key;
};

constexpr NameEntry NAMES[] = {
    {"Enter", {KEY_ENTER, 0x1C}}, {"Esc", {KEY_ESC, 0x01}},
    {"Tab", {KEY_TAB, 0x0F}},     {"Backspace", {KEY_BACKSPACE, 0x0E}},
    {"Space", {' ', 0x39}},       {"ShiftTab", {0, SCAN_SHIFT_TAB}},
    {"Up", {0, SCAN_UP}},         {"Down", {0, SCAN_DOWN}},
    {"Left", {0, SCAN_LEFT}},     {"Right", {0, SCAN_RIGHT}},
    {"Home", {0, SCAN_HOME}},     {"End", {0, SCAN_END}},
    {"PgUp", {0, SCAN_PAGE_UP}},  {"PgDn", {0, SCAN_PAGE_DOWN}},
    {"Ins", {0, SCAN_INSERT}},    {"Del", {0, SCAN_DELETE}},
};

} // namespace

bool key_from_name(std::string_view name, NamedKey& key) {
    for (const NameEntry& entry : NAMES) {
        // A string_view need not end in a zero, so equal lengths are required first; this also
        // keeps a mere beginning such as "Ent" from matching.
        if (name.size() == std::char_traits<char>::length(entry.name) &&
            strncasecmp(name.data(), entry.name, name.size()) == 0) {
            key = entry.key;
            return true;
        }
    }
    if (name.size() == 1 && std::isprint(static_cast<unsigned char>(name[0]))) {
        key = {static_cast<uint8_t>(name[0]), 0};
        return true;
    }
    if ((name.size() == 2 || name.size() == 3) && (name[0] == 'F' || name[0] == 'f')) {
        // "F10" gives 1 * 10 + 0 = 10 and so scan code 59 + 9 = 68. A lone "F" never gets here,
        // having been taken as a character above.
        const int number = name.size() == 2 ? name[1] - '0' : (name[1] - '0') * 10 + name[2] - '0';
        if (number >= 1 && number <= 10 && std::isdigit(static_cast<unsigned char>(name[1]))) {
            key = {0, static_cast<uint8_t>(SCAN_F1 + number - 1)};
            return true;
        }
    }
    if (name.size() == 5 && name[3] == '-') {
        // The scan code is 0 for anything but a letter, so "Alt-1" is refused.
        const uint8_t scan = letter_scan_code(name[4]);
        if (scan != 0 && strncasecmp(name.data(), "Alt", 3) == 0) {
            key = {0, scan};
            return true;
        }
    }
    if (name.size() == 6 && name[4] == '-' && strncasecmp(name.data(), "Ctrl", 4) == 0) {
        const int letter = std::toupper(static_cast<unsigned char>(name[5]));
        if (letter >= 'A' && letter <= 'Z') {
            // Control codes count from 1, so Ctrl-C becomes character 3 with the scan code of C,
            // 0x2E.
            key = {static_cast<uint8_t>(letter - 'A' + 1),
                   letter_scan_code(static_cast<char>(letter))};
            return true;
        }
    }
    return false;
}
