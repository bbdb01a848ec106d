#include "app/features.h"

// The view of each AppState, in the enum's order; nullptr is a view not built yet.
const ViewPass VIEW_TABLE[APP_STATE_COUNT] = {
    menu_view_pass,      // Menu
    display_view_pass,   // Display
    focus_view_pass,     // Focus
    crosshair_view_pass, // Crosshair
    zoom_view_pass,      // Zoom
    autotrack_view_pass, // AutoTrack
};

ViewPass view_for_state(int state) {
    return state >= 0 && state < APP_STATE_COUNT ? VIEW_TABLE[state] : nullptr;
}
