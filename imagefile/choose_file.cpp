#include "imagefile/choose_file.h"

#include "core/settings.h"
#include "imagefile/disk_error.h"
#include "platform/dir_search.h"
#include "platform/dos_path.h"
#include "platform/drives.h"
#include "textui/file_browser.h"

#include <cstdio>
#include <cstring>

std::string current_file_path;

namespace {

const char* const BROWSER_TITLES[] = {
    "Select File to Load",
    "Select File to Add",
    "Select File for Subtraction from Memory",
};

void report_no_files(int dos_error) {
    char message[200];
    // A directory that does not exist is said to be one, with the system's text.
    if (disk_error_code != -1 || dos_error == DOS_PATH_NOT_FOUND) {
        std::snprintf(message, sizeof message, "The path \"%s\" could not be found.",
                      settings.Path);
    } else if (dos_error == DOS_FILE_NOT_FOUND || dos_error == DOS_NO_MORE_FILES) {
        std::snprintf(message, sizeof message,
                      "There were no files found matching \"%s\" in the path \"%s\". Try changing "
                      "the File filter or Path.",
                      settings.File_filter, settings.Path);
    } else {
        std::snprintf(message, sizeof message,
                      "An unknown error occurred while trying to read the disk directory (%d).",
                      dos_error);
    }
    report_disk_error(message);
}

void store_entry(const FoundFile& found) {
    DirEntry& e = directory_list.entries[directory_list.count++];
    e.time = found.time;
    e.date = found.date;
    e.size = found.size;
    std::memcpy(e.name, found.name, sizeof e.name);
    e.host_path = found.host_path;
}

// Free space of the drive of Settings.Path when it names one (A = 1), else of the current
// drive; for a host path, of the file system that holds it.
int32_t path_free_space_kb() {
    if (is_host_path(settings.Path)) {
        return plat_directory_free_space_kb(settings.Path);
    }
    const char letter = dos_path_drive(settings.Path);
    return plat_free_space_kb(letter != 0 ? letter - 'A' + 1 : plat_current_drive());
}

} // namespace

int choose_image_file(int title_index) {
    const std::string pattern = std::string(settings.Path) + settings.File_filter;
    disk_error_code = -1;
    DirSearch search;
    FoundFile found;
    const int first = plat_find_first(pattern, search, found);
    if (first != 0) {
        report_no_files(first);
        return 0;
    }
    directory_list.count = 0;
    do {
        store_entry(found);
    } while (directory_list.count < DIRECTORY_LIST_MAX && plat_find_next(search, found) == 0);
    const int32_t free_kb = path_free_space_kb();
    sort_directory_list();
    const int title =
        title_index >= SELECT_TO_LOAD && title_index <= SELECT_TO_SUBTRACT ? title_index : 0;
    const int chosen =
        run_file_browser(BROWSER_TITLES[title], pattern.c_str(), directory_list.count, free_kb);
    if (chosen == -1) {
        return 0;
    }
    directory_list.chosen = chosen;
    current_file_path = std::string(settings.Path) + directory_list.entries[chosen].name;
    return 1;
}

const DirEntry& chosen_entry() {
    return directory_list.entries[directory_list.chosen >= 0 ? directory_list.chosen : 0];
}
