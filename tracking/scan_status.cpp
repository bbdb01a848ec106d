#include "tracking/scan_status.h"

// The Scanning loop's display is not part of the program yet: the step is not shown.
void show_scan_step(const char*) {}
