#include "platform/file_write.h"

#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The replacing write of platform/files, as a system error number.
int replace_file(const std::string& path, const void* bytes, size_t count) {
    errno = 0;
    if (plat_replace_file(path, bytes, count)) {
        return 0;
    }
    return errno != 0 ? errno : EIO;
}

int write_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return 0;
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void sync_directory(const std::string& path) {
    const int dir = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// Moves the temporary file to its name unless something is there already.
int put_in_place(const std::string& temp, const std::string& path) {
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without the no-replace rename: a hard link fails the same way.
    if (link(temp.c_str(), path.c_str()) != 0) {
        return errno;
    }
    unlink(temp.c_str());
    return 0;
}

int write_new_file(const std::string& path, const void* bytes, size_t count) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = write_all(fd, static_cast<const char*>(bytes), count);
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    // The temporary file is created 0600; give it the usual permissions of a new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        error = put_in_place(temp, path);
    }
    if (error != 0) {
        unlink(temp.c_str());
        return error;
    }
    sync_directory(path);
    return 0;
}

} // namespace

int plat_write_whole_file(const std::string& host_path, const void* bytes, size_t count,
                          bool replace) {
    return replace ? replace_file(host_path, bytes, count)
                   : write_new_file(host_path, bytes, count);
}
