// Names of keys, as key scripts and tests write them: "Enter", "Esc", "Tab", "ShiftTab",
// "Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del", "Backspace",
// "F1"-"F10", "Alt-A"-"Alt-Z", "Ctrl-A"-"Ctrl-Z", "Space", or one printable character.
#pragma once

#include <cstdint>
#include <string_view>

struct NamedKey {
    uint8_t ascii = 0;
    uint8_t scan = 0;
};

// Returns false when the name is unknown.
bool key_from_name(std::string_view name, NamedKey& key);
