// Files: what the program needs of the host's file system beyond stdio.
#pragma once

#include <cstddef>
#include <string>

// Replaces the file at path with the bytes, so that a failure at any point (a full disk, a
// crash, power loss) leaves either the old file or the new one, never a part: the bytes go
// to a temporary file in the same directory, which is flushed to disk and renamed over the
// target. Returns false (and leaves the old file) on any failure.
bool plat_replace_file(const std::string& path, const void* bytes, size_t count);

// Reads a whole file; false when it cannot be opened or read.
bool plat_read_file(const std::string& path, std::string& contents);
