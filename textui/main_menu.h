// The main screen: menu bar, status panel, data-buffer line.
#pragma once

#include <cstdint>

constexpr int MAIN_MENU_ITEMS = 8;
// The items' hotkeys, in menu order; each is the first letter of the item's name.
constexpr const char MAIN_MENU_HOTKEYS[] = "GFDICPTQ";

// A menu bar command: runs to completion while the bar stays drawn.
using MenuCommand = void (*)();

struct MainMenu {
    uint8_t current = 0;                   // the highlighted item; kept for the whole run
    uint8_t columns[MAIN_MENU_ITEMS] = {}; // first column of each name, set by init_main_menu
};

extern MainMenu main_menu;
extern const char* const MAIN_MENU_NAMES[MAIN_MENU_ITEMS];
// The commands, parallel to the names; an empty entry is an item that does nothing yet.
extern MenuCommand main_menu_commands[MAIN_MENU_ITEMS];

// Current item 0 and the columns of the names: the first at column 4, each next one three
// columns after the previous name.
void init_main_menu();

void redraw_main_screen(int highlight);
void draw_menu_bar(int highlight);
void redraw_current_menu_item(int highlight);
void draw_status_panel();
void show_data_buffer_status();
// Handles one waiting key of the menu bar; returns at once when none is waiting.
void poll_main_menu();
