// The "Alert" and "For Your Info" message boxes.
#pragma once

void show_alert(const char* message);
void show_info_box(const char* message);
void print_in_info_box(const char* text, int x, int y);
void close_info_box(int no_wait);
