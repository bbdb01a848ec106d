#include "platform/files.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int MAX_LINK_HOPS = 40;
constexpr int TEMP_NAME_TRIES = 100;

int write_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return 0;
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The file a path names once symbolic links in its last part are followed; a link's relative
// target is taken from the link's own directory. A target that does not exist yet is the
// file to create.
int follow_links(std::string path, std::string& target) {
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        char link[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), link, sizeof link);
        if (n < 0) {
            if (errno != EINVAL && errno != ENOENT)
                return errno;
            target = path; // not a link, or nothing there yet
            return 0;
        }
        if (static_cast<size_t>(n) == sizeof link)
            return ENAMETOOLONG;
        const std::string next(link, static_cast<size_t>(n));
        path = next[0] == '/' ? next : directory_of(path) + "/" + next;
    }
    return ELOOP;
}

// The error for replacing or reading what stat found: only regular files are files here.
int kind_error(const struct stat& st) {
    if (S_ISREG(st.st_mode))
        return 0;
    return S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP;
}

constexpr const char SAVE_TEMP_MARKER[] = ".astrivel-save-";
constexpr size_t SAVE_TEMP_LETTERS = 6;

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name beside the target that no other file has: the target's name, the marker and
// six characters drawn from the clock, the process and a counter.
std::string temp_name(const std::string& target, unsigned attempt) {
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t bits = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 32) ^
                    (static_cast<uint64_t>(attempt) * 0x9E3779B97F4A7C15ull);
    const std::string dir = directory_of(target);
    std::string name = (target.find('/') == std::string::npos ? "" : dir + "/") + "." +
                       name_of(target) + SAVE_TEMP_MARKER;
    for (size_t i = 0; i < SAVE_TEMP_LETTERS; ++i) {
        name += LETTERS[bits % (sizeof LETTERS - 1)];
        bits /= sizeof LETTERS - 1;
    }
    return name;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the lock that marks the temporary file as being written. False when the file is no
// longer the one of that name (a clean-up took it between its creation and the lock): the
// caller then makes another. Where the file system has no locks, the file is written
// unlocked, and no clean-up can lock it either, so none removes it.
bool lock_temp(int fd, const std::string& temp) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
        return false;
    }
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && lstat(temp.c_str(), &named) == 0 && same_file(opened, named);
}

// Creates and locks the temporary file; mode is what open gives it before the umask.
int create_temp(const std::string& target, mode_t mode, std::string& temp, int& fd) {
    static unsigned attempts = 0;
    for (int i = 0; i < TEMP_NAME_TRIES; ++i) {
        temp = temp_name(target, ++attempts);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            return errno;
        if (fd >= 0 && lock_temp(fd, temp))
            return 0;
        if (fd >= 0)
            close(fd);
    }
    return EEXIST;
}

// Opens a candidate for the lock: for writing where it may be, since an exclusive lock over
// NFS needs that, else for reading. Never follows a link, never waits, never takes a terminal.
int open_for_lock(int dir_fd, const char* name) {
    constexpr int FLAGS = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = openat(dir_fd, name, O_RDWR | FLAGS);
    return fd >= 0 ? fd : openat(dir_fd, name, O_RDONLY | FLAGS);
}

// Removes the temporary file of a save that did not end (it was killed), if name is one: a
// regular file of this user that nobody holds locked. What the name is, is looked at before
// anything is opened, so that no FIFO or device is ever opened here. It is removed while
// locked, and only when it still is the file that was looked at.
void remove_if_stale(int dir_fd, const char* name) {
    struct stat named {};
    if (fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != geteuid()) {
        return;
    }
    const int fd = open_for_lock(dir_fd, name);
    if (fd < 0)
        return;
    struct stat opened {};
    struct stat still {};
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
        same_file(opened, named) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dir_fd, name, &still, AT_SYMLINK_NOFOLLOW) == 0 && same_file(opened, still)) {
        unlinkat(dir_fd, name, 0);
    }
    close(fd);
}

// Clears the directory of what saves that were killed left behind. Nothing here is needed
// for the save itself, so nothing that fails here stops it.
void remove_stale_temps(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    while (const dirent* entry = readdir(d)) {
        if (is_save_temp_name(entry->d_name))
            remove_if_stale(dirfd(d), entry->d_name);
    }
    closedir(d);
}

// Makes the rename itself survive a crash. A file system that cannot flush a directory
// (EINVAL), or a directory that cannot be opened for it, has done all it can.
int flush_directory(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int error = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    close(fd);
    return error;
}

// Writes the bytes into the open temporary file, gives it the mode (unless keep_mode is
// false) and flushes it. The file stays open, and so locked, until it has its name.
int fill_temp(int fd, const void* bytes, size_t count, bool keep_mode, mode_t mode) {
    int error = write_all(fd, static_cast<const char*>(bytes), count);
    if (error == 0 && keep_mode) {
        // A file system without Unix permissions (FAT) refuses this; the bytes matter more.
        (void)fchmod(fd, mode);
    }
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    return error;
}

// Ends the writing of the temporary file: closes it, and removes it unless it has become the
// target. Returns the first error.
int finish_temp(int fd, const std::string& temp, int error) {
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        unlink(temp.c_str());
    return error;
}

// Gives the temporary file its name unless a file of that name has appeared meanwhile.
int rename_unless_taken(const std::string& temp, const std::string& path) {
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace rename: a second hard link fails the same way.
    if (link(temp.c_str(), path.c_str()) != 0)
        return errno;
    unlink(temp.c_str());
    return 0;
}

} // namespace

int plat_replace_file(const std::string& path, const void* bytes, size_t count) {
    std::string target;
    int error = follow_links(path, target);
    if (error != 0)
        return error;
    struct stat old {};
    const bool replacing = lstat(target.c_str(), &old) == 0;
    if (!replacing && errno != ENOENT)
        return errno;
    if (replacing && (error = kind_error(old)) != 0)
        return error;
    // A file that may not be written (read-only to this user) is not replaced either, as
    // writing it in place would fail.
    if (replacing && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;

    // A new file is created as any new file is (0666 less the umask); a replacement starts
    // private and takes the old file's mode before it is flushed.
    remove_stale_temps(directory_of(target));
    std::string temp;
    int fd = -1;
    error = create_temp(target, replacing ? 0600 : 0666, temp, fd);
    if (error != 0)
        return error;
    error = fill_temp(fd, bytes, count, replacing, old.st_mode & 07777);
    if (error == 0 && rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    error = finish_temp(fd, temp, error);
    if (error != 0)
        return error;
    return flush_directory(directory_of(target));
}

bool is_save_temp_name(const std::string& name) {
    const size_t marker = name.rfind(SAVE_TEMP_MARKER);
    if (name.empty() || name[0] != '.' || marker == std::string::npos || marker < 2 ||
        name.size() != marker + sizeof SAVE_TEMP_MARKER - 1 + SAVE_TEMP_LETTERS) {
        return false;
    }
    for (size_t i = marker + sizeof SAVE_TEMP_MARKER - 1; i < name.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

int plat_create_file(const std::string& path, const void* bytes, size_t count) {
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0)
        return EEXIST;
    remove_stale_temps(directory_of(path));
    std::string temp;
    int fd = -1;
    int error = create_temp(path, 0666, temp, fd);
    if (error != 0)
        return error;
    error = fill_temp(fd, bytes, count, false, 0);
    if (error == 0)
        error = rename_unless_taken(temp, path);
    error = finish_temp(fd, temp, error);
    if (error != 0)
        return error;
    return flush_directory(directory_of(path));
}

int plat_read_file(const std::string& path, size_t max_bytes, std::string& contents) {
    contents.clear();
    // Looked at before it is opened: opening a device or a FIFO can wait or have effects.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return errno;
    int error = kind_error(st);
    if (error != 0)
        return error;
    if (static_cast<uintmax_t>(st.st_size) > max_bytes)
        return EFBIG;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // What was opened may not be what was looked at, and a file may grow meanwhile.
    if (fstat(fd, &st) != 0)
        error = errno;
    else
        error = kind_error(st);
    char chunk[4096];
    while (error == 0) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        if (contents.size() + static_cast<size_t>(n) > max_bytes)
            error = EFBIG;
        else
            contents.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    if (error != 0)
        contents.clear();
    return error;
}

int plat_rename_to_new_name(const std::string& from, const std::string& to) {
    const int error = rename_unless_taken(from, to);
    return error != 0 ? error : flush_directory(directory_of(to));
}

std::string plat_error_text(int error_number) { return std::strerror(error_number); }
