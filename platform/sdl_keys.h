// Keys of the window turned into the PC BIOS codes of the keyboard queue. A pure function
// of the key event, so it is tested without a window.
#pragma once

#include <SDL.h>
#include <cstdint>

struct BiosKey {
    enum Kind : uint8_t {
        None,     // nothing to queue (a modifier, an unknown key)
        Key,      // queue ascii and scan now
        Text,     // a printable key: its character comes with the text event; scan is kept
        CtrlBreak // Ctrl-Break (also Ctrl-C)
    };
    Kind kind = None;
    uint8_t ascii = 0;
    uint8_t scan = 0;
};

BiosKey bios_key_from_sdl(SDL_Keycode sym, SDL_Scancode code, uint16_t modifiers);
