// The names the features define, each in a file of its own, and the two tables that wire
// them into the program: the menu bar's items (app/menu_items.cpp) and the main loop's
// views (app/views.cpp). A feature is added by defining one of these names and changing
// its line of the table from nullptr to that name.
#pragma once

#include "core/app.h"
#include "textui/main_menu.h"

// The menu bar's commands, in bar order. Each runs to completion while the bar stays drawn;
// one that shows a graphics view sets app.app_state and returns, and the view's pass takes
// over in the main loop.
void grab_command();
void focus_command();
void display_command();
void image_io_command();
void camera_scope_command();
// PC Setup: serial port, link rate, graphics card, colour scheme and photo aspect ratio. The
// port is reopened only when it changed and the link renegotiated only when the rate
// changed; the main screen is redrawn in the chosen colours.
void pc_command();
void tracking_command();
void quit_command();

// One pass of the main loop in each AppState. A pass handles what is waiting (a key, a
// frame from the camera) and returns; it waits only to keep the loop from spinning. To leave
// its view it calls leave_graphics(), which sets the state back to Menu.
void menu_view_pass();
void display_view_pass();
void focus_view_pass();
void crosshair_view_pass();
void zoom_view_pass();
void autotrack_view_pass();

using ViewPass = void (*)();

// The menu bar's items: name (whose first letter is the hotkey) and command.
extern const MenuItem MAIN_MENU_TABLE[MAIN_MENU_ITEMS];
// The pass of each AppState, indexed by the state; nullptr for a view not built yet.
extern const ViewPass VIEW_TABLE[APP_STATE_COUNT];

// The pass for a state; nullptr for a state without a view or outside the table.
ViewPass view_for_state(int state);
