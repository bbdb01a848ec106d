// Files: what the program needs of the host's file system beyond stdio. Operations return 0
// or the system's error number (errno), whose text plat_error_text gives.
#pragma once

#include <cstddef>
#include <string>

// Replaces the file at path with the bytes, so that a failure at any point (a full disk, a
// crash, power loss) leaves either the old file or the new one, never a part: the bytes go
// to a new temporary file in the target's directory, which is flushed to disk and renamed
// over the target, and then the directory is flushed. The file keeps the permissions of the
// one it replaces; a new file gets those of any new file (0666 less the umask). When path
// is a symbolic link, the file it points to is replaced and the link stays. A file this user
// may not write (EACCES) and anything but a regular file (EISDIR for a directory, ENOTSUP for
// a device or a FIFO) are left alone. On failure the old file is as it was and the
// temporary file is gone.
//
// The temporary file is hidden and named unmistakably as the program's own
// (".M42.astrivel-save-Xy12Z9" beside "M42"), and it is locked (flock) for as long as it
// is written. A save that was killed leaves it behind; the next save into that directory
// removes every such file of this user that no save holds locked.
int plat_replace_file(const std::string& path, const void* bytes, size_t count);

// The name of a temporary file of plat_replace_file (its marker and six letters or digits).
bool is_save_temp_name(const std::string& name);

// Writes a new file in the same way; when something of that name exists already (or appears
// meanwhile) it is left alone and the result is EEXIST.
int plat_create_file(const std::string& path, const void* bytes, size_t count);

// Reads a whole regular file of at most max_bytes into contents. Anything else fails at once,
// without opening it or reading further: EISDIR for a directory, ENOTSUP for a device or a
// FIFO, EFBIG for a longer file. contents is empty after a failure.
int plat_read_file(const std::string& path, size_t max_bytes, std::string& contents);

// Gives the file at from the new name to, unless something of that name exists already (or
// appears meanwhile): then EEXIST, and nothing changes. The rename is flushed to the disk
// with its directory. Returns 0 or the system error number.
int plat_rename_to_new_name(const std::string& from, const std::string& to);

// The system's text for an error number, such as "Permission denied".
std::string plat_error_text(int error_number);
