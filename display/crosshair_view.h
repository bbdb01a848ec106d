// The crosshair view: a movable cross on the displayed image with readouts of the pixel
// under it, the box around it, a star magnitude, a surface-brightness magnitude and the
// separation and angle from a reference point.
#pragma once

#include "display/photometry.h"
#include "platform/graphics.h"
#include "platform/graphics_marks.h"

#include <cstdint>
#include <vector>

// What one visit of the view measures. The cross position and the box size are kept for
// the whole run in the program-wide state (app.crosshair_x, crosshair_line,
// crosshair_box_size); the rest starts afresh with each visit.
struct CrosshairState {
    int32_t star_sum = 0;
    int16_t background_x = -1; // -1: no background taken
    int16_t background_y = -1;
    int16_t background_sum = 0;
    int16_t ref_x = 0;
    int16_t ref_y = 0;
    ImageScale scale;
    uint8_t label_width[8] = {};
    ScreenBlock cross_save;             // the screen under the cross
    ScreenBlock guide_row_save;         // under its guide line across the image
    ScreenBlock guide_column_save;      // under its guide line down the image
    std::vector<MarkPoint> cross_marks; // its pixels, as the record of marks has them
    uint32_t readout_time = 0;
    bool photometry_due = false;
    Photometry shown; // the slow readouts last drawn
};

extern CrosshairState crosshair;

// Ticks the cross must rest before the slow readouts are recomputed.
inline constexpr uint32_t PHOTOMETRY_DELAY_TICKS = 6;

// Enters the view: labels, readouts and the cross at its kept position.
void crosshair_begin();
// Handles at most one waiting key, then the deferred readouts. 1 when Esc ended the view.
int crosshair_poll();

// How long the main loop may wait for a key before the deferred readouts are due: the time
// left to them, or idle_ms when none are waiting.
uint32_t crosshair_wait_ms(uint32_t idle_ms);

void draw_cross(int x, int line);
void restore_under_cross(int x, int line);
void update_readout();
void update_photometry();
void move_cross(int direction, int step);
void centroid();
void draw_box_size();

// The text of a slow readout as drawn: a magnitude with two decimals, 99.00 when none; a
// separation or angle in eight columns, "   --.--" when the image has no scale.
void format_magnitude(float magnitude, char (&text)[16]);
void format_arc_value(bool known, float value, char (&text)[16]);
