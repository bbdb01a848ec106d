// Writing a whole file so that nothing that was there is lost on the way: the bytes go to a
// temporary file in the same directory, which is flushed and then put in place. A failure
// at any point (a full disk, a read-only or removed medium) leaves an existing file as it
// was and removes the temporary file.
#pragma once

#include <cstddef>
#include <string>

// Writes the file at the host path. With replace set, an existing file is replaced; without,
// an existing file stays and the result is EEXIST. Returns 0 or the system error number.
int plat_write_whole_file(const std::string& host_path, const void* bytes, size_t count,
                          bool replace);
