#include "core/settings.h"
#include "imagefile/disk_error.h"
#include "imagefile/image_io.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/drives.h"
#include "textui/form_choices.h"
#include "textui/forms.h"
#include "textui/status_messages.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr int PATH_FIELD_CHARS = 32;
constexpr int FILTER_FIELD_CHARS = 12;
constexpr int DIRECTORY_FIELD_CHARS = 32;

const FieldLayout PATH_FILTER_LAYOUT[] = {
    {4, 1, string_field, "Path", 'P', 0, PATH_FIELD_CHARS},
    {2, 2, string_field, "Filter", 'F', 0, FILTER_FIELD_CHARS},
};

const FieldLayout CREATE_DIRECTORY_LAYOUT[] = {
    {2, 1, string_field, "Directory Name", 'D', 0, DIRECTORY_FIELD_CHARS},
    {4, 2, choice_field, "Make Current", 'M', 0, 0},
};

void to_upper(char* text) {
    for (; *text != '\0'; ++text) {
        *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
    }
}

// Settings.Path = the path closed by its separator: "/" for a host path, "\" for a DOS path
// unless it ends in one or is a drive alone ("A:").
void store_path(const char* path) {
    const size_t length = std::strlen(path);
    const char last = path[length - 1];
    const char* end = is_host_path(path)                             ? (last == '/' ? "" : "/")
                      : last == '\\' || (length == 2 && last == ':') ? ""
                                                                     : "\\";
    std::snprintf(settings.Path, sizeof settings.Path, "%s%s", path, end);
}

} // namespace

void path_filter_dialog() {
    char path[PATH_FIELD_CHARS + 1];
    char filter[FILTER_FIELD_CHARS + 1];
    copy_field_text(path, sizeof path, settings.Path);
    copy_field_text(filter, sizeof filter, settings.File_filter);
    set_form_layout(18, 5, 62, 8, "Path/Filter", 0, PATH_FILTER_LAYOUT, 2);
    set_string_field(0, path);
    set_string_field(1, filter);
    if (run_form(shared_form) == 0) {
        return;
    }
    if (path[0] == '\0') {
        std::snprintf(settings.Path, sizeof settings.Path, ".\\");
    } else {
        // A host path is kept as typed: host names are case-sensitive.
        if (!is_host_path(path)) {
            to_upper(path);
        }
        store_path(path);
    }
    to_upper(filter);
    std::snprintf(settings.File_filter, sizeof settings.File_filter, "%s",
                  filter[0] == '\0' ? "*.*" : filter);
}

int make_directory(const char* name) {
    if (plat_make_directory(name) == 0) {
        return 1;
    }
    char message[120];
    std::snprintf(message, sizeof message, "The directory \"%s\" could not be created.", name);
    report_disk_error(message);
    return 0;
}

void create_directory_command() {
    DosDate today;
    plat_get_date(today);
    char name[DIRECTORY_FIELD_CHARS + 1];
    std::snprintf(name, sizeof name, "DATA%02d%02d", today.month, today.day);
    set_form_layout(14, 4, 66, 7, "Create Directory", 0, CREATE_DIRECTORY_LAYOUT, 2);
    set_string_field(0, name);
    set_choice_field(1, YES_NO_CHOICES, YES_NO_COUNT, CHOICE_YES);
    if (run_form(shared_form) == 0) {
        return;
    }
    const bool make_current = get_choice_field(1) == CHOICE_YES;
    post_status_message("Creating directory...");
    if (!is_host_path(name)) {
        to_upper(name);
        for (char* c = name; *c != '\0'; ++c) {
            if (*c == ' ') {
                *c = '_';
            }
        }
    }
    disk_error_code = -1;
    if (make_directory(name) == 0) {
        return;
    }
    if (make_current) {
        store_path(name);
    }
    post_status_message("Directory created OK.");
}
