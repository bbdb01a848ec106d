#include "focus/focus_state.h"

FocusGlobals focus;
