// A guiding run's use of focus mode: Go opens the focus screen in its AutoTrack frame for the
// user to place the box on a star; the focus settings from before Go come back at the end.
#pragma once

// The Go command of the Tracking menu.
void tracking_go();
// Keeps the focus state and settings, and the display contrast, for the end of the run.
void track_save_view();
// Gives them back, except the box origin and the zoom, which stay as last set; nothing
// when no run kept them (or they were given back already), so that every way out of focus
// mode may call it.
void track_restore_view();
