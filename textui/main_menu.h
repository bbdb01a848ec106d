// The main screen: menu bar, status panel, data-buffer line.
#pragma once

void redraw_main_screen(int highlight);
void redraw_current_menu_item(int highlight);
void show_data_buffer_status();
void poll_main_menu();
