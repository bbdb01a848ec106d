// Paths as the user types them, in DOS form (".\", "DATA1221\IMG1", "D:\DATA\"), turned into
// host paths: backslashes become slashes, a drive letter stands for the host directory named
// by ASTRIVEL_DRIVE_<letter>, and a name that does not exist as typed matches an existing
// one that differs only in case, since DOS names are not case-sensitive.
#pragma once

#include <string>

// A path in the host's own form, taken as typed: one without a drive letter that holds a
// slash ("/home/me/images/", "images/run1/", "../data/").
bool is_host_path(const std::string& path);

// Returns false when the path names a drive that is not mapped (an unknown drive).
// A path without a drive, also one starting with a backslash, is taken from the current
// directory, where the program keeps its files. A host path is returned as it is.
bool dos_to_host_path(const std::string& dos_path, std::string& host_path);

// The drive letter of a DOS path ('A'-'Z'), or 0 when it has none.
char dos_path_drive(const std::string& dos_path);
