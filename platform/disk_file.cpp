#include "platform/disk_file.h"

#include "platform/dos_path.h"
#include "platform/drives.h"
#include "platform/file_errors.h"
#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool plat_open_for_reading(const std::string& dos_path, DiskFile& file) {
    file.fd = -1;
    std::string host;
    return plat_drive_path(dos_path, host) && plat_open_host_file(host, file);
}

bool plat_open_host_file(const std::string& host_path, DiskFile& file) {
    file.fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
        plat_file_failed(errno, FileAccess::read);
        return false;
    }
    return true;
}

size_t plat_read_records(DiskFile& file, void* buffer, size_t size, size_t count) {
    if (file.fd < 0 || size == 0) {
        return 0;
    }
    char* out = static_cast<char*>(buffer);
    const size_t wanted = size * count;
    size_t got = 0;
    while (got < wanted) {
        const ssize_t n = read(file.fd, out + got, wanted - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            plat_file_failed(errno, FileAccess::read);
            break;
        }
        if (n == 0) {
            // The file ends before the records asked for: a failure, with no data left.
            plat_file_failed(ENODATA, FileAccess::read);
            break;
        }
        got += static_cast<size_t>(n);
    }
    return got / size;
}

bool plat_read_record_at(DiskFile& file, size_t offset, void* buffer, size_t size) {
    if (file.fd < 0) {
        return false;
    }
    char* out = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(file.fd, out + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            plat_file_failed(n < 0 ? errno : ENODATA, FileAccess::read);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

void plat_close_file(DiskFile& file) {
    if (file.fd >= 0) {
        close(file.fd);
        file.fd = -1;
    }
}

bool plat_file_exists(const std::string& dos_path) {
    std::string host;
    if (!dos_to_host_path(dos_path, host)) {
        return false;
    }
    // A link counts as existing also when what it points to does not.
    struct stat link_info {};
    struct stat info {};
    return lstat(host.c_str(), &link_info) == 0 &&
           !(stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

int plat_save_file(const std::string& dos_path, const void* bytes, size_t count) {
    std::string host;
    if (!plat_drive_path(dos_path, host)) {
        return plat_system_error();
    }
    const int error = plat_replace_file(host, bytes, count);
    if (error != 0) {
        plat_file_failed(error, FileAccess::write);
    }
    return error;
}
