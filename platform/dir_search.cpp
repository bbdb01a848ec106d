#include "platform/dir_search.h"

#include "platform/drives.h"
#include "platform/file_errors.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>

namespace {

constexpr int FIRST_DOS_YEAR = 1980;
constexpr int LAST_DOS_YEAR = 2107;
// A short extension, with its dot, that a shortened name keeps.
constexpr size_t KEPT_EXTENSION_CHARS = 4;

struct NameParts {
    std::string base;
    std::string extension;
};

NameParts split_name(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return {name, ""};
    }
    return {name.substr(0, dot), name.substr(dot + 1)};
}

int upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }

// One part, as DOS compares its blank-padded fields.
bool part_matches(const std::string& pattern, const std::string& name) {
    for (size_t i = 0;; ++i) {
        if (i < pattern.size() && pattern[i] == '*') {
            return true;
        }
        if (i >= pattern.size() && i >= name.size()) {
            return true;
        }
        const char p = i < pattern.size() ? pattern[i] : ' ';
        const char n = i < name.size() ? name[i] : ' ';
        if (p != '?' && upper(p) != upper(n)) {
            return false;
        }
    }
}

// Where the directory part of a DOS pattern ends: after its last backslash or colon.
size_t name_start(const std::string& dos_pattern) {
    const size_t last = dos_pattern.find_last_of("\\/:");
    return last == std::string::npos ? 0 : last + 1;
}

int dos_error_of(int error_number) {
    switch (error_number) {
    case ENOENT:
    case ENOTDIR: return DOS_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return DOS_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return DOS_TOO_MANY_OPEN_FILES;
    default: return DOS_GENERAL_FAILURE;
    }
}

bool read_names(DirSearch& search) {
    DIR* dir = opendir(search.directory.c_str());
    if (dir == nullptr) {
        return false;
    }
    search.names.clear();
    search.next = 0;
    while (const dirent* entry = readdir(dir)) {
        // Names that start with a dot are hidden files (and the directory entries).
        if (entry->d_name[0] != '.' && dos_wildcard_match(search.pattern, entry->d_name)) {
            search.names.emplace_back(entry->d_name);
        }
    }
    closedir(dir);
    return true;
}

// The file's details when it is an ordinary file (a link counts as what it points to).
bool describe(const std::string& directory, const std::string& name, FoundFile& found) {
    const std::string path =
        directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    std::tm local{};
    const time_t when = info.st_mtime;
    localtime_r(&when, &local);
    found.date = dos_pack_date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    found.time = dos_pack_time(local.tm_hour, local.tm_min, local.tm_sec);
    if (local.tm_year + 1900 < FIRST_DOS_YEAR) {
        found.time = 0;
    }
    found.size = info.st_size > static_cast<off_t>(UINT32_MAX)
                     ? UINT32_MAX
                     : static_cast<uint32_t>(info.st_size);
    const std::string shown = dos_display_name(name);
    std::memcpy(found.name, shown.c_str(), shown.size() + 1);
    found.host_path = path;
    return true;
}

} // namespace

bool dos_wildcard_match(const std::string& pattern, const std::string& name) {
    const NameParts p = split_name(pattern);
    const NameParts n = split_name(name);
    return part_matches(p.base, n.base) && part_matches(p.extension, n.extension);
}

std::string dos_display_name(const std::string& host_name) {
    std::string name = host_name;
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F) {
            c = '?';
        }
    }
    if (name.size() <= static_cast<size_t>(DOS_NAME_CHARS)) {
        return name;
    }
    const size_t dot = name.rfind('.');
    const std::string extension =
        dot != std::string::npos && dot > 0 && name.size() - dot <= KEPT_EXTENSION_CHARS
            ? name.substr(dot)
            : "";
    return name.substr(0, DOS_NAME_CHARS - 1 - extension.size()) + "~" + extension;
}

uint16_t dos_pack_date(int year, int month, int day) {
    if (year < FIRST_DOS_YEAR) {
        year = FIRST_DOS_YEAR, month = 1, day = 1;
    } else if (year > LAST_DOS_YEAR) {
        year = LAST_DOS_YEAR, month = 12, day = 31;
    }
    return static_cast<uint16_t>(((year - FIRST_DOS_YEAR) << 9) | (month << 5) | day);
}

uint16_t dos_pack_time(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

int plat_find_first(const std::string& dos_pattern, DirSearch& search, FoundFile& found) {
    const size_t start = name_start(dos_pattern);
    std::string directory = dos_pattern.substr(0, start);
    if (directory.empty()) {
        directory = ".\\";
    }
    search = {};
    search.pattern = dos_pattern.substr(start);
    if (!plat_drive_path(directory, search.directory)) {
        return DOS_PATH_NOT_FOUND;
    }
    if (!read_names(search)) {
        const int error = errno;
        plat_file_failed(error, FileAccess::read);
        return dos_error_of(error);
    }
    if (plat_find_next(search, found) != 0) {
        plat_file_failed(ENOENT, FileAccess::read);
        return DOS_FILE_NOT_FOUND;
    }
    return 0;
}

int plat_find_next(DirSearch& search, FoundFile& found) {
    while (search.next < search.names.size()) {
        if (describe(search.directory, search.names[search.next++], found)) {
            return 0;
        }
    }
    plat_file_failed(ENOENT, FileAccess::read);
    return DOS_NO_MORE_FILES;
}
