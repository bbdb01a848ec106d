// The main screen: menu bar, status panel, data-buffer line.
#pragma once

#include <cstdint>

constexpr int MAIN_MENU_ITEMS = 8;

// A menu bar command: runs to completion while the bar stays drawn.
using MenuCommand = void (*)();

// An item of the menu bar: its name, whose first letter is the item's hotkey, and its
// command; a null command is an item that does nothing yet.
struct MenuItem {
    const char* name;
    MenuCommand command;
};

struct MainMenu {
    // The items in bar order, supplied by the program; while null the bar shows no item.
    const MenuItem* items = nullptr;
    uint8_t current = 0;                   // the highlighted item; kept for the whole run
    uint8_t columns[MAIN_MENU_ITEMS] = {}; // first column of each name, set by init_main_menu
};

extern MainMenu main_menu;

// The hotkey of an item: the first letter of its name, in upper case.
char menu_hotkey(const MenuItem& item);

// Current item 0 and the columns of the names: the first at column 4, each next one three
// columns after the previous name. The items stay as they are.
void init_main_menu();

void redraw_main_screen(int highlight);
void draw_menu_bar(int highlight);
void redraw_current_menu_item(int highlight);
void draw_status_panel();
void show_data_buffer_status();
// Handles one waiting key of the menu bar; returns at once when none is waiting.
void poll_main_menu();
