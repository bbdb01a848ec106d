// The commands of the menu bar, one entry per item in menu order.
#include "app/imaging_commands.h"
#include "core/app.h"
#include "textui/main_menu.h"

MenuCommand main_menu_commands[MAIN_MENU_ITEMS] = {
    grab_command,    // Grab
    focus_command,   // Focus
    display_command, // Display
    nullptr,         // Image I/O
    nullptr,         // Camera/Scope
    nullptr,         // PC
    nullptr,         // Tracking
    quit_command,    // Quit
};
