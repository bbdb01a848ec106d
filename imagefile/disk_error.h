// Disk and device errors, recorded when they happen and reported in words.
#pragma once

#include <cstdint>

// -1 when no device error was recorded.
extern int16_t disk_error_code;

void install_critical_error_handler();
