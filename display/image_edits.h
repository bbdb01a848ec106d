// Changes to the image in memory and its header made from the display and the Image I/O
// menu: the flips and the Image Parameters form.
#pragma once

// Mirrors the image left to right (pixel j and 191 - j of every line); sets modified.
void flip_horizontal();
// Turns the image upside down (line j and 164 - j; line 82 stays); sets modified.
void flip_vertical();
// The "Image Parameters" form: the exposure time, focal length, aperture, response factor
// and note of the image in memory. Nothing changes when it is cancelled.
void image_parameters_dialog();
