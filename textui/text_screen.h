// The text screen's conventions: colour scheme, cursor control and framed windows.
#pragma once

void init_text_ui();
void set_colour_scheme();
void hide_cursor();
void show_cursor();
void park_cursor();
