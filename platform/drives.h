// Drives as the DOS commands see them: a drive letter stands for the host directory named by
// ASTRIVEL_DRIVE_<letter>, and a path without a letter is on the current drive, the current
// directory. Free space, the current drive and making directories.
#pragma once

#include <cstdint>
#include <string>

// Turns a DOS path into a host path. An unknown drive letter (not mapped) and a drive whose
// directory is missing (a medium that is not mounted) are device errors; the result is
// then false and the error has been recorded (platform/file_errors.h).
bool plat_drive_path(const std::string& dos_path, std::string& host_path);

// The current drive: 1 for A, 2 for B, ... when the current directory is a mapped drive's
// directory; else 0, the current directory itself.
int plat_current_drive();

// Free space of a drive (0 the current drive, 1 A, 2 B, ...) in kilobytes; -1 when the
// drive is not valid. Sizes beyond the 32-bit range are given as its largest value.
int32_t plat_free_space_kb(int drive);
// The same for the file system that holds a host directory; -1 when it cannot be looked at.
int32_t plat_directory_free_space_kb(const std::string& host_directory);

// Makes a directory. Returns 0, or the system error number, which has been recorded.
int plat_make_directory(const std::string& dos_path);
