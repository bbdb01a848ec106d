#include "textui/sub_menu.h"

#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "textui/text_screen.h"
#include "textui/windows.h"

#include <cstring>

namespace {

constexpr uint8_t SEPARATOR_LEFT_T = 0xC3;
constexpr uint8_t SEPARATOR_RIGHT_T = 0xB4;
constexpr uint8_t SEPARATOR_LINE = 0xC4;
// The box's right frame may not reach this column.
constexpr int RIGHT_LIMIT_COLUMN = 80;

int longest_label(const SubMenu& menu) {
    int longest = 0;
    for (int i = 0; i < menu.count; ++i) {
        if (menu.items[i].selectable != 0) {
            const int length = static_cast<int>(std::strlen(menu.items[i].label));
            longest = length > longest ? length : longest;
        }
    }
    return longest;
}

int item_row(const SubMenu& menu, int index) { return menu.top + 1 + index; }

void draw_item(const SubMenu& menu, int index, bool highlighted) {
    const TextColours& c = text_colours;
    const SubMenuItem& item = menu.items[index];
    const int row = item_row(menu, index);
    if (item.selectable == 0) {
        const uint8_t attribute = cell_attribute(c.pulldown_text, c.pulldown_back);
        con_put_cell(menu.left, row, SEPARATOR_LEFT_T, attribute);
        fill_across(menu.left + 1, row, SEPARATOR_LINE, attribute, menu.inner_width);
        con_put_cell(menu.left + menu.box_width, row, SEPARATOR_RIGHT_T, attribute);
        return;
    }
    if (highlighted) {
        use_select_colours();
    } else {
        use_colours(c.pulldown_text, c.pulldown_back);
    }
    con_goto(menu.left + 1, row);
    con_printf(" %-*s ", menu.inner_width - 2, item.label);
    if (!highlighted) {
        // The label's own letter, in the hotkey's colour: a hotkey within a word is lower case.
        con_put_cell(menu.left + 2 + item.hotkey_offset, row,
                     static_cast<uint8_t>(item.label[item.hotkey_offset]),
                     cell_attribute(c.pulldown_hotkey, c.pulldown_back));
    }
}

// The nearest selectable item from index in direction step (+1, -1), or -1 when none.
int next_selectable(const SubMenu& menu, int index, int step) {
    for (int i = index + step; i >= 0 && i < menu.count; i += step) {
        if (menu.items[i].selectable != 0) {
            return i;
        }
    }
    return -1;
}

int upper_case(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

int hotkey_item(const SubMenu& menu, int key) {
    for (int i = 0; i < menu.count; ++i) {
        if (menu.items[i].selectable != 0 && menu.items[i].hotkey == upper_case(key)) {
            return i;
        }
    }
    return -1;
}

void move_highlight(const SubMenu& menu, int& current, int target) {
    if (target < 0 || target == current) {
        return;
    }
    draw_item(menu, current, false);
    current = target;
    draw_item(menu, current, true);
    park_cursor();
}

// Reads keys until the user chooses an item (its index) or presses Esc (-1).
int choose_item(const SubMenu& menu, int current) {
    for (;;) {
        const int key = kbd_read();
        if (key == 0) {
            const int scan = kbd_read();
            if (scan == SCAN_DOWN) {
                move_highlight(menu, current, next_selectable(menu, current, 1));
            } else if (scan == SCAN_UP || scan == SCAN_SHIFT_TAB) {
                move_highlight(menu, current, next_selectable(menu, current, -1));
            }
        } else if (key == KEY_TAB) {
            move_highlight(menu, current, next_selectable(menu, current, 1));
        } else if (key == KEY_ENTER) {
            return current;
        } else if (key == KEY_ESC) {
            return -1;
        } else {
            const int chosen = hotkey_item(menu, key);
            if (chosen >= 0) {
                move_highlight(menu, current, chosen);
                return chosen;
            }
        }
    }
}

} // namespace

int run_sub_menu(SubMenu& menu) {
    const int longest = longest_label(menu);
    menu.inner_width = static_cast<uint8_t>(longest + 2);
    menu.box_width = static_cast<uint8_t>(longest + 3);
    if (menu.left + menu.box_width >= RIGHT_LIMIT_COLUMN) {
        menu.left = static_cast<uint8_t>(RIGHT_LIMIT_COLUMN - 1 - menu.box_width);
    }
    use_colours(text_colours.pulldown_text, text_colours.pulldown_back);
    draw_single_box({menu.left, menu.top, static_cast<uint8_t>(menu.left + menu.box_width),
                     static_cast<uint8_t>(menu.top + menu.count + 1)},
                    true);
    for (int i = 0; i < menu.count; ++i) {
        draw_item(menu, i, false);
    }
    // Every menu starts on a selectable item, so a separator is never highlighted.
    int current = menu.initial < menu.count && menu.items[menu.initial].selectable != 0
                      ? menu.initial
                      : next_selectable(menu, -1, 1);
    int result = -1;
    if (current >= 0) {
        draw_item(menu, current, true);
        park_cursor();
        result = choose_item(menu, current);
    }
    use_screen_colours();
    restore_saved_area();
    return result;
}
