#include "platform/dos_path.h"

#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The entry of dir whose name equals name but for case, or name itself when there is none.
std::string match_case(const std::string& dir, const std::string& name) {
    if (name == "." || name == ".." || exists(dir + "/" + name)) {
        return name;
    }
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        return name;
    }
    std::string found = name;
    while (const dirent* entry = readdir(d)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

} // namespace

char dos_path_drive(const std::string& dos_path) {
    if (dos_path.size() >= 2 && dos_path[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(dos_path[0]))) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(dos_path[0])));
    }
    return 0;
}

bool is_host_path(const std::string& path) {
    return dos_path_drive(path) == 0 && path.find('/') != std::string::npos;
}

bool dos_to_host_path(const std::string& dos_path, std::string& host_path) {
    if (is_host_path(dos_path)) {
        host_path = dos_path;
        return true;
    }
    std::string base = ".";
    std::string rest = dos_path;
    if (const char drive = dos_path_drive(dos_path)) {
        const std::string variable = std::string("ASTRIVEL_DRIVE_") + drive;
        const char* mapped = std::getenv(variable.c_str());
        if (mapped == nullptr || *mapped == '\0') {
            return false;
        }
        base = mapped;
        while (base.size() > 1 && base.back() == '/') {
            base.pop_back();
        }
        rest = dos_path.substr(2);
    }
    // Walk the components, matching each existing one without regard to case.
    std::string path = base;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find_first_of("\\/", start);
        if (end == std::string::npos) {
            end = rest.size();
        }
        const std::string name = rest.substr(start, end - start);
        if (!name.empty() && name != ".") {
            path += "/" + match_case(path, name);
        }
        if (end < rest.size() && end + 1 == rest.size()) {
            path += "/"; // a trailing backslash names a directory
        }
        start = end + 1;
    }
    if (path.rfind("./", 0) == 0 && path.size() > 2) {
        path.erase(0, 2);
    } else if (path == ".") {
        path = "./";
    }
    host_path = path;
    return true;
}
