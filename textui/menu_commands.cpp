// The commands of the menu bar, one entry per item in menu order.
#include "core/app.h"
#include "textui/main_menu.h"

MenuCommand main_menu_commands[MAIN_MENU_ITEMS] = {
    nullptr,      // Grab
    nullptr,      // Focus
    nullptr,      // Display
    nullptr,      // Image I/O
    nullptr,      // Camera/Scope
    nullptr,      // PC
    nullptr,      // Tracking
    quit_command, // Quit
};
