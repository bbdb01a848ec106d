#include "focus/focus_guiding.h"

FocusGuiding focus_guiding = {};
