#include "textui/main_menu.h"

#include "core/data_buffer.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "textui/status_messages.h"
#include "textui/text_screen.h"
#include "textui/windows.h"

#include <cstring>

MainMenu main_menu = {};

namespace {

constexpr int MENU_BAR_ROW = 1;
constexpr int FIRST_ITEM_COLUMN = 4;
constexpr int ITEM_GAP = 3;

constexpr TextRect STATUS_PANEL_RECT = {1, 16, 80, 25};
constexpr int SEPARATOR_ROW = 23;
constexpr int DATA_BUFFER_ROW = 24;
constexpr uint8_t DOUBLE_LEFT_T = 0xCC;
constexpr uint8_t DOUBLE_RIGHT_T = 0xB9;
constexpr uint8_t DOUBLE_HORIZONTAL = 0xCD;
// The separator: a T-junction and one line at column 1-2, the title, then this many lines.
constexpr int SEPARATOR_LINES_AFTER_TITLE = 64;
// Columns of the three parts of the data-buffer line.
constexpr int NAME_COLUMN = 3;
constexpr int SAVED_COLUMN = 30;
constexpr int ZOOMED_COLUMN = 45;

int upper_case(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

void draw_item(int index, bool highlighted) {
    if (main_menu.items == nullptr) {
        return;
    }
    const TextColours& c = text_colours;
    const MenuItem& item = main_menu.items[index];
    const char* name = item.name;
    con_goto(main_menu.columns[index], MENU_BAR_ROW);
    if (highlighted) {
        use_colours(c.select_text, c.select_back);
        con_puts(name);
    } else {
        use_colours(c.menu_hotkey, c.menu_back);
        con_putc(static_cast<uint8_t>(menu_hotkey(item)));
        use_colours(c.menu_text, c.menu_back);
        con_puts(name + 1);
    }
    use_screen_colours();
}

void move_to_item(int index) {
    draw_item(main_menu.current, false);
    main_menu.current = static_cast<uint8_t>(index);
    draw_item(index, true);
}

void run_current_command() {
    if (main_menu.items == nullptr) {
        return;
    }
    const MenuCommand command = main_menu.items[main_menu.current].command;
    if (command != nullptr) {
        command();
    }
}

// Tab and the arrow keys move along the bar by step (+1, -1) without wrapping.
void move_along_bar(int step) {
    const int target = main_menu.current + step;
    if (step == 0 || target < 0 || target >= MAIN_MENU_ITEMS) {
        return;
    }
    move_to_item(target);
    park_cursor();
}

int extended_key_step(int scan) {
    switch (scan) {
    case SCAN_RIGHT: return 1;
    case SCAN_LEFT:
    case SCAN_SHIFT_TAB: return -1;
    default: return 0;
    }
}

// The first item whose hotkey the key is, or -1.
int item_of_hotkey(int key) {
    if (main_menu.items == nullptr || key == 0) {
        return -1;
    }
    for (int i = 0; i < MAIN_MENU_ITEMS; ++i) {
        if (menu_hotkey(main_menu.items[i]) == upper_case(key)) {
            return i;
        }
    }
    return -1;
}

void handle_letter_key(int key) {
    const int index = item_of_hotkey(key);
    if (index < 0) {
        return;
    }
    if (index != main_menu.current) {
        move_to_item(index);
    }
    run_current_command();
}

} // namespace

char menu_hotkey(const MenuItem& item) {
    return static_cast<char>(upper_case(static_cast<unsigned char>(item.name[0])));
}

void init_main_menu() {
    main_menu.current = 0;
    if (main_menu.items == nullptr) {
        return;
    }
    int column = FIRST_ITEM_COLUMN;
    for (int i = 0; i < MAIN_MENU_ITEMS; ++i) {
        main_menu.columns[i] = static_cast<uint8_t>(column);
        column += static_cast<int>(std::strlen(main_menu.items[i].name)) + ITEM_GAP;
    }
}

void draw_menu_bar(int highlight) {
    fill_across(1, MENU_BAR_ROW, ' ',
                cell_attribute(text_colours.menu_text, text_colours.menu_back), TEXT_COLUMNS);
    for (int i = 0; i < MAIN_MENU_ITEMS; ++i) {
        draw_item(i, highlight == 1 && i == main_menu.current);
    }
    use_screen_colours();
}

void redraw_current_menu_item(int highlight) {
    draw_item(main_menu.current, highlight == 1);
    park_cursor();
}

void draw_status_panel() {
    use_screen_colours();
    draw_window(STATUS_PANEL_RECT, false, "Status");
    const uint8_t attribute = con_attribute();
    con_put_cell(1, SEPARATOR_ROW, DOUBLE_LEFT_T, attribute);
    con_put_cell(2, SEPARATOR_ROW, DOUBLE_HORIZONTAL, attribute);
    con_goto(3, SEPARATOR_ROW);
    con_puts(" Data Buffer ");
    fill_across(con_column(), SEPARATOR_ROW, DOUBLE_HORIZONTAL, attribute,
                SEPARATOR_LINES_AFTER_TITLE);
    con_put_cell(TEXT_COLUMNS, SEPARATOR_ROW, DOUBLE_RIGHT_T, attribute);
    redraw_status_messages();
    show_data_buffer_status();
}

void redraw_main_screen(int highlight) {
    hide_cursor();
    use_screen_colours();
    con_clear();
    draw_menu_bar(highlight);
    draw_status_panel();
}

void show_data_buffer_status() {
    const DataBuffer& d = data_buffer;
    const bool present = d.data_present != 0;
    con_set_foreground(text_colours.status_text);
    con_goto(NAME_COLUMN, DATA_BUFFER_ROW);
    con_printf("Name:%-16s", !present          ? "No data present"
                             : d.new_data != 0 ? "*** New Data ***"
                                               : d.name);
    con_goto(SAVED_COLUMN, DATA_BUFFER_ROW);
    con_printf("Saved:%s", !present ? " - " : d.modified != 0 || d.new_data != 0 ? "No " : "Yes");
    con_goto(ZOOMED_COLUMN, DATA_BUFFER_ROW);
    con_printf("Zoomed:%s", !present ? " - " : d.zoomed != 0 ? "Yes" : "No ");
    park_cursor();
    con_set_foreground(text_colours.screen_text);
}

void poll_main_menu() {
    if (!kbd_hit()) {
        return;
    }
    clear_status_messages();
    const int key = kbd_read();
    if (key == KEY_TAB) {
        move_along_bar(1);
    } else if (key == 0) {
        move_along_bar(extended_key_step(kbd_read()));
    } else if (key == KEY_ENTER) {
        run_current_command();
    } else {
        handle_letter_key(key);
    }
}
