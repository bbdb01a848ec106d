#include "focus/focus_state.h"

#include "focus/focus_guiding.h"

FocusRecord focus = {};
FocusGuiding focus_guiding = {};
