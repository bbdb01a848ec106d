// The "Alert" and "For Your Info" message boxes.
#pragma once

#include <cstdint>

// An info box stays up at least this long, however short the work behind it.
constexpr uint32_t INFO_BOX_MIN_TICKS = 36;

// Runs at the start of every alert, before anything is drawn: the program leaves a graphics
// view there, so that the box appears on the text screen. Null does nothing.
extern void (*before_alert)();

// Rings the bell, shows the message in an "Alert" box and waits for one key (keys typed
// before it are discarded); the screen under the box is restored. Runs before_alert first.
void show_alert(const char* message);
// Shows the message in a "For Your Info" box and returns at once, leaving the box up.
void show_info_box(const char* message);
// Prints text at (x, y) counted from the info box's top left corner, in the dialog colours.
void print_in_info_box(const char* text, int x, int y);
// Takes the info box down, first waiting out its minimum time unless no_wait is set.
void close_info_box(int no_wait);
bool info_box_is_open();

// The Alert that a command needs an image in memory and there is none.
void show_no_data_alert();
