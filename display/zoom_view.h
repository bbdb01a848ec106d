// The zoom selection: an exclusive-or outline of the 49 x 42 region to enlarge, moved over
// the displayed image; Enter enlarges it four times into the image in memory. The top-left
// corner of the outline is kept for the whole run (app.zoom_origin_x, zoom_origin_line).
#pragma once

// Starts a selection (1), or, when the image is zoomed and its unzoomed copy is kept, puts
// that copy back and redraws instead (0). Without room for the copy a zoom changes the image
// in memory for good, so a zoomed image can only be zoomed further.
int zoom_select_begin();
// Handles at most one waiting key. 1 when the selection ended (Enter zoomed, Esc cancelled).
int zoom_select_poll();

void draw_zoom_box(int x, int line);
void move_zoom_box(int direction, int step);
