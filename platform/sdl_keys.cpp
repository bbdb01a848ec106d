#include "platform/sdl_keys.h"

#include "platform/keyboard.h"

namespace {

// Scan codes of the PC keyboard for the keys that type characters.
struct ScanEntry {
    SDL_Scancode code;
    uint8_t scan;
};
constexpr ScanEntry CHARACTER_SCANS[] = {
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_DIVIDE, 53},
};

constexpr uint8_t SCAN_ESC = 1;
constexpr uint8_t SCAN_BACKSPACE = 14;
constexpr uint8_t SCAN_TAB = 15;
constexpr uint8_t SCAN_ENTER = 28;
constexpr uint8_t SCAN_F11 = 0x85;
constexpr uint8_t SCAN_F12 = 0x86;
// F1-F10 with Shift, Ctrl and Alt start here.
constexpr uint8_t SCAN_SHIFT_F1 = 0x54;
constexpr uint8_t SCAN_CTRL_F1 = 0x5E;
constexpr uint8_t SCAN_ALT_F1 = 0x68;
// Alt+1 ... Alt+9, Alt+0.
constexpr uint8_t SCAN_ALT_1 = 0x78;

uint8_t character_scan(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        return letter_scan_code(static_cast<char>('A' + (code - SDL_SCANCODE_A)));
    }
    for (const ScanEntry& entry : CHARACTER_SCANS) {
        if (entry.code == code) {
            return entry.scan;
        }
    }
    return 0;
}

BiosKey key(uint8_t ascii, uint8_t scan) { return {BiosKey::Key, ascii, scan}; }
BiosKey extended(uint8_t scan) { return {BiosKey::Key, 0, scan}; }

// Cursor keys, and the keypad's when Num Lock is off.
bool cursor_key(SDL_Keycode sym, bool num_lock, uint8_t& scan) {
    struct Entry {
        SDL_Keycode sym;
        SDL_Keycode keypad;
        uint8_t scan;
    };
    static constexpr Entry CURSOR_KEYS[] = {
        {SDLK_UP, SDLK_KP_8, SCAN_UP},          {SDLK_DOWN, SDLK_KP_2, SCAN_DOWN},
        {SDLK_LEFT, SDLK_KP_4, SCAN_LEFT},      {SDLK_RIGHT, SDLK_KP_6, SCAN_RIGHT},
        {SDLK_HOME, SDLK_KP_7, SCAN_HOME},      {SDLK_END, SDLK_KP_1, SCAN_END},
        {SDLK_PAGEUP, SDLK_KP_9, SCAN_PAGE_UP}, {SDLK_PAGEDOWN, SDLK_KP_3, SCAN_PAGE_DOWN},
        {SDLK_INSERT, SDLK_KP_0, SCAN_INSERT},  {SDLK_DELETE, SDLK_KP_PERIOD, SCAN_DELETE},
    };
    for (const Entry& entry : CURSOR_KEYS) {
        if (sym == entry.sym || (!num_lock && sym == entry.keypad)) {
            scan = entry.scan;
            return true;
        }
    }
    return false;
}

} // namespace

BiosKey bios_key_from_sdl(SDL_Keycode sym, SDL_Scancode code, uint16_t modifiers) {
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool num_lock = (modifiers & KMOD_NUM) != 0;
    if (ctrl && (sym == SDLK_PAUSE || sym == SDLK_c || sym == SDLK_CANCEL)) {
        return {BiosKey::CtrlBreak, 0, 0};
    }
    uint8_t scan = 0;
    if (cursor_key(sym, num_lock, scan)) {
        return extended(scan);
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F10) {
        const auto n = static_cast<uint8_t>(sym - SDLK_F1);
        if (alt)
            return extended(static_cast<uint8_t>(SCAN_ALT_F1 + n));
        if (ctrl)
            return extended(static_cast<uint8_t>(SCAN_CTRL_F1 + n));
        if (shift)
            return extended(static_cast<uint8_t>(SCAN_SHIFT_F1 + n));
        return extended(static_cast<uint8_t>(SCAN_F1 + n));
    }
    switch (sym) {
    case SDLK_F11: return extended(SCAN_F11);
    case SDLK_F12: return extended(SCAN_F12);
    case SDLK_ESCAPE: return key(KEY_ESC, SCAN_ESC);
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return key(KEY_ENTER, SCAN_ENTER);
    case SDLK_BACKSPACE: return key(KEY_BACKSPACE, SCAN_BACKSPACE);
    case SDLK_TAB: return shift ? extended(SCAN_SHIFT_TAB) : key(KEY_TAB, SCAN_TAB);
    default: break;
    }
    if (alt && code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        return extended(character_scan(code));
    }
    if (alt && code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) {
        return extended(static_cast<uint8_t>(SCAN_ALT_1 + (code - SDL_SCANCODE_1)));
    }
    if (ctrl && code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        return key(static_cast<uint8_t>(1 + (code - SDL_SCANCODE_A)), character_scan(code));
    }
    if (sym >= 0x20 && sym < 0x7F) {
        return {BiosKey::Text, 0, character_scan(code)};
    }
    // The keypad's digits come as text when Num Lock is on; other keys are not PC keys.
    const uint8_t character_scan_code = character_scan(code);
    if (character_scan_code != 0 || (sym >= SDLK_KP_1 && sym <= SDLK_KP_PERIOD)) {
        return {BiosKey::Text, 0, character_scan_code};
    }
    return {};
}
