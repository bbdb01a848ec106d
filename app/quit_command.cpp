#include "app/features.h"

void quit_command() { app.quit_requested = 1; }
