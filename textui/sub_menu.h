// Pull-down menus: a single-line box of items below the menu bar.
#pragma once

#include <cstdint>

struct SubMenuItem {
    const char* label = "";    // empty for a separator
    uint8_t selectable = 1;    // 0 for a separator
    uint8_t hotkey = 0;        // upper-case letter that chooses the item at once
    uint8_t hotkey_offset = 0; // position of that letter in the label
};

struct SubMenu {
    uint8_t left = 1;        // column of the left frame; moved left when the box reaches column 80
    uint8_t top = 2;         // row of the top frame
    uint8_t initial = 0;     // item highlighted first
    uint8_t inner_width = 0; // computed: longest selectable label + 2
    uint8_t box_width = 0;   // computed: longest selectable label + 3
    uint8_t count = 0;
    const SubMenuItem* items = nullptr;
};

// Shows the menu and lets the user choose; restores the screen under it. Returns the
// chosen item's index, or -1 when the user pressed Esc.
int run_sub_menu(SubMenu& menu);
