// The top of the program: start-up, the main loop, shutdown.
#pragma once

// Steps 1-7 of the start-up: initial values, buffers, handlers, and the hooks through which
// the lower folders reach the screen. Returns false when the image buffer cannot be
// allocated.
bool init_globals();
// Fills the hooks through which the lower folders reach the screen and the menu: the menu
// bar's items, the camera host, the step before an alert, the step after reading the
// configuration. Part of init_globals.
void install_program_hooks();
// One pass of the main loop: the view of the current state (see app/views.cpp).
void run_main_loop_pass();
// Closes the camera port, leaves graphics, restores the text screen and says goodbye;
// also the Ctrl-Break handler. Returns 0.
int shut_down();
// Puts every record of the program back to its value before start-up, with the hooks
// installed, the buffers allocated and cleared, no front end, no serial device and the real
// clock: one reset, the same for every test.
void reset_program_state();
// The whole program: start-up, loop, normal end. Returns the exit code: 0, or 1 when the
// settings could not be saved at the end.
int astrivel_main();
