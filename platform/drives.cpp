#include "platform/drives.h"

#include "platform/dos_path.h"
#include "platform/file_errors.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

bool is_directory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The host directory of a drive letter; false when the letter is not mapped.
bool drive_root(char letter, std::string& root) {
    return dos_to_host_path(std::string(1, letter) + ":", root);
}

} // namespace

bool plat_drive_path(const std::string& dos_path, std::string& host_path) {
    if (const char letter = dos_path_drive(dos_path)) {
        std::string root;
        if (!drive_root(letter, root)) {
            plat_device_failed(DEVICE_UNKNOWN_UNIT, ENODEV);
            return false;
        }
        if (!is_directory(root)) {
            plat_device_failed(DEVICE_NOT_READY, ENOENT);
            return false;
        }
    }
    return dos_to_host_path(dos_path, host_path);
}

int plat_current_drive() {
    struct stat here {};
    if (stat(".", &here) != 0) {
        return 0;
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string root;
        struct stat info {};
        if (drive_root(letter, root) && stat(root.c_str(), &info) == 0 &&
            info.st_dev == here.st_dev && info.st_ino == here.st_ino) {
            return letter - 'A' + 1;
        }
    }
    return 0;
}

int32_t plat_free_space_kb(int drive) {
    if (drive < 0 || drive > 26) {
        return -1;
    }
    std::string root = ".";
    if (drive > 0 && !drive_root(static_cast<char>('A' + drive - 1), root)) {
        return -1;
    }
    return plat_directory_free_space_kb(root);
}

int32_t plat_directory_free_space_kb(const std::string& host_directory) {
    struct statvfs fs {};
    if (statvfs(host_directory.c_str(), &fs) != 0) {
        return -1;
    }
    const unsigned long long kb = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize / 1024;
    return kb > static_cast<unsigned long long>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(kb);
}

int plat_make_directory(const std::string& dos_path) {
    std::string host;
    if (!plat_drive_path(dos_path, host)) {
        return plat_system_error();
    }
    if (mkdir(host.c_str(), 0777) != 0) {
        const int error = errno;
        plat_file_failed(error, FileAccess::write);
        return error;
    }
    return 0;
}
