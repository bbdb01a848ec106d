#include "app/features.h"

#include "tracking/tracking_menu.h"

void tracking_command() { tracking_menu(); }
