#include "core/focus_state.h"

FocusRecord focus = {};
