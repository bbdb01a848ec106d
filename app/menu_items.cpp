#include "app/features.h"

// The menu bar, in order; nullptr is an item whose command is not built yet.
const MenuItem MAIN_MENU_TABLE[MAIN_MENU_ITEMS] = {
    {"Grab", grab_command},
    {"Focus", focus_command},
    {"Display", display_command},
    {"Image I/O", image_io_command},
    {"Camera/Scope", camera_scope_command},
    {"PC", pc_command},
    {"Tracking", tracking_command},
    {"Quit", quit_command},
};
