#include "imagefile/disk_error.h"

int16_t disk_error_code = -1;

// File operations on this host report device errors through errno, so there is no
// handler to install; the code is kept for the commands that record one.
void install_critical_error_handler() { disk_error_code = -1; }
