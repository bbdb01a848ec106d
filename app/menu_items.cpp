#include "app/features.h"

// The menu bar, in order; nullptr is an item whose command is not built yet.
const MenuItem MAIN_MENU_TABLE[MAIN_MENU_ITEMS] = {
    {"Grab", grab_command},         {"Focus", focus_command},  {"Display", display_command},
    {"Image I/O", nullptr},         {"Camera/Scope", nullptr}, {"PC", nullptr},
    {"Tracking", tracking_command}, {"Quit", quit_command},
};
