// The Track frame's nudge: an arrow (or its digit or letter key) closes the camera relay of
// that direction for a fifth of a second, so the star moves while the user watches.
#pragma once

#include "camera/camera_error.h"

// How long a nudge closes the relay (hundredths of a second).
inline constexpr int NUDGE_HUNDREDTHS = 20;

// Nudges the telescope through the camera's relays (right 0, left 1, up 2, down 3), as a
// closure the program releases on the way out should it end mid-nudge; while the camera exposes the
// nudge is kept as pending_move and tried again at the next key poll. 0, or the camera error (-9
// when the relay did not open within 18 ticks).
CameraError focus_move_telescope(int key);
