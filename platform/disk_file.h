// Image files as the disk commands use them, named by DOS paths: reading by records, and
// saving a whole file. Every failure is recorded with its system error number, and a device
// error goes to the device error handler (platform/file_errors.h).
#pragma once

#include <cstddef>
#include <string>

struct DiskFile {
    int fd = -1;
};

// Opens the file for reading; false when it cannot be opened.
bool plat_open_for_reading(const std::string& dos_path, DiskFile& file);
// The same for a host path (a file the directory search found).
bool plat_open_host_file(const std::string& host_path, DiskFile& file);
// Reads up to count records of size bytes each, as fread does: returns the number of whole
// records read; fewer at the end of the file (recorded as the failure ENODATA, "No data
// available") or after a read error.
size_t plat_read_records(DiskFile& file, void* buffer, size_t size, size_t count);
// Reads one record of size bytes at the offset from the file's start, leaving the position
// of plat_read_records where it was; false (with the failure recorded as above) when the
// file ends before it or the read fails.
bool plat_read_record_at(DiskFile& file, size_t offset, void* buffer, size_t size);
void plat_close_file(DiskFile& file);

// True when something other than a directory exists under the name.
bool plat_file_exists(const std::string& dos_path);

// Writes the bytes as the file's whole content; an existing file is replaced only once all
// of them are written and flushed. Returns 0 or the system error number.
int plat_save_file(const std::string& dos_path, const void* bytes, size_t count);
