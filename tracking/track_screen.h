// The AutoTrack screen: the live box in the "Instantaneous" panel and the accumulated
// statistics in the "Accumulated" panel, its numbers and graphs, and its keys.
#pragma once

#include <cstdint>

// Clears the screen and lays out both panels with their frames, titles and the key legend;
// sets the image scale and the error circle.
void track_screen_begin();
// Where the focus download draws the live box: filling the panel when zoomed, else centred.
void place_live_box();
// The radii of the error circle from Settings.Error_diam.
void compute_error_circle();
// The numbers of both panels (called each guide cycle).
void draw_panel_values();
// What is wrong with the tracking log (track_log_problem), on the line under the status
// line, when it is not shown already; nothing while all is well.
void show_track_log_problem();
// The graph of the Accumulated panel (called each guide cycle).
void update_accum_graph();
// Handles at most one key; returns 1 when the run is to end (Esc).
int track_poll_key();

// The current graph's name on the "Grf:" row.
void draw_graph_name();
// The frame of the current graph in an empty Accumulated panel (circle or axes).
void draw_graph_frame();
// Empty the panels (to colour 0).
void clear_accum_panel();
void clear_live_panel();

// The top line's text while guiding is paused with Space.
inline constexpr const char* AUTOTRACK_PAUSED = "AUTOTRACK: Paused";
