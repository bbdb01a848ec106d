// The pieces of the focus screen around the frame: the frame and update status, the peak
// readout, the frame border, the locate box, and the areas cleared between frames.
#pragma once

#include "camera/camera_requests.h"

// "Frame:", "Update:" and (Track, AutoTrack) the zoom line at text rows 1-3.
void draw_focus_status();
// The labels of the peak readout at text row `row` (cleared only, when show is 0).
void draw_peak_labels(int row, int show);
// The peak's value, x and line (1-based) beside the labels; nothing while autoguiding.
void draw_peak_values(int row, const CameraPeak& peak);
// Clears image lines 1-163 of the image area.
void clear_image_area();
// The rectangle just outside the image area (or the autoguiding screen's live panel).
void draw_frame_border();
// Clears the Spot frame drawn with its origin at (pixel, line).
void clear_spot_area(int pixel, int line);
// The locate box in exclusive-or: drawing it twice at the same origin erases it.
void draw_locate_box(int pixel, int line);
// Starts locating: the box of the frame mode at its stored origin.
void locate_begin();
// Moves the locate box by a locate key; redraws it when the origin changed.
void locate_move(int key);
