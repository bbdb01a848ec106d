#include "focus/focus_state.h"

FocusRecord focus = {};
