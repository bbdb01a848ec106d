#include "core/app.h"
#include "core/data_buffer.h"
#include "core/settings.h"
#include "imagefile/choose_file.h"
#include "imagefile/disk_error.h"
#include "imagefile/image_file.h"
#include "imagefile/image_io.h"
#include "platform/disk_file.h"
#include "platform/file_errors.h"
#include "platform/textscreen.h"
#include "textui/form_choices.h"
#include "textui/forms.h"
#include "textui/main_menu.h"
#include "textui/message_box.h"
#include "textui/status_messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int FILE_NAME_CHARS = 12;

const FieldLayout SAVE_LAYOUT[] = {
    {2, 1, string_field, "File name", 'F', 0, FILE_NAME_CHARS},
};

uint8_t* header_area() { return ImageBuffer + IMAGE_PIXELS; }

void post_formatted(const char* format, double value) {
    char line[STATUS_MESSAGE_WIDTH + 1];
    std::snprintf(line, sizeof line, format, value);
    post_status_message(line);
}

void post_quoted(const char* format, const char* name) {
    char line[STATUS_MESSAGE_WIDTH + 1];
    std::snprintf(line, sizeof line, format, name);
    post_status_message(line);
}

// The message with the path, then the error text, or the disk error's when there is none.
void report_file(const char* format, const std::string& path, const char* error_text = nullptr) {
    char message[200];
    std::snprintf(message, sizeof message, format, path.c_str());
    if (error_text != nullptr) {
        report_file_error(message, error_text);
    } else {
        report_disk_error(message);
    }
}

// A name the image can be saved under is a plain file name: no directory, drive or wildcard
// in it, nothing the screen cannot show, and not hidden (the browser lists no name that
// starts with a dot).
bool plain_file_name(const char* name) {
    if (name[0] == '.') {
        return false;
    }
    for (const char* c = name; *c != '\0'; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u < 0x20 || u == 0x7F || std::strchr("/\\:*?", u) != nullptr) {
            return false;
        }
    }
    return true;
}

// A save that failed because the directory of the path does not exist.
bool directory_missing() {
    const int error = plat_system_error();
    return disk_error_code == -1 && (error == ENOENT || error == ENOTDIR);
}

// Reads the whole file into block; false on a short file or any failure.
bool read_image_file(const std::string& host_path, uint8_t* block) {
    disk_error_code = -1;
    DiskFile file;
    if (!plat_open_host_file(host_path, file)) {
        return false;
    }
    const size_t records = plat_read_records(file, block, IMAGE_RECORD_BYTES, IMAGE_FILE_RECORDS);
    plat_close_file(file);
    return records == IMAGE_FILE_RECORDS && disk_error_code == -1;
}

void take_header(const char* file_name) {
    const HeaderReading reading = read_image_header(
        header_area(), {settings.Focal_length, settings.Area, settings.Cal_factor});
    const ImageHeader& h = reading.header;
    DataBuffer& d = data_buffer;
    std::memcpy(d.note, h.note, sizeof d.note);
    d.exposure_time = h.exposure_time;
    d.focal_length = h.focal_length;
    d.aperture_area = h.aperture_area;
    d.response = h.response;
    d.response_area = d.response * d.aperture_area;
    d.stamp_zone_known = h.stamp_zone_known ? 1 : 0;
    d.stamp_utc_offset_minutes = h.stamp_utc_offset_minutes;
    std::snprintf(d.name, sizeof d.name, "%s", file_name);
    d.data_present = 1;
    d.new_data = 0;
    d.modified = 0;
    d.zoomed = 0;
}

void post_header_lines(const char* file_name) {
    const DataBuffer& d = data_buffer;
    post_quoted("File info for %s:", file_name);
    post_status_message(d.note);
    post_formatted("Integration time in seconds was:        %#9.2f", d.exposure_time / 100.0);
    post_formatted("Focal length of telescope in inches was:%#9.2f", d.focal_length);
    post_formatted("Area of aperture in inches was:         %#9.2f", d.aperture_area);
    post_formatted("Calibration factor was:                 %9.0f", d.response);
}

} // namespace

int load_image_file(const std::string& host_path, const char* file_name,
                    const std::string& shown_path) {
    post_quoted("Loading file \"%s\"...", file_name);
    // The file is read beside the image in memory, which a failed load leaves as it was.
    static uint8_t block[IMAGE_FILE_BYTES];
    const bool read = read_image_file(host_path, block);
    const bool image = read && image_header_problem(block + IMAGE_PIXELS)[0] == '\0';
    if (image) {
        std::memcpy(ImageBuffer, block, IMAGE_FILE_BYTES);
        clear_status_messages();
        take_header(file_name);
        post_header_lines(file_name);
    } else if (read) {
        report_file("The file \"%s\" could not be read.", shown_path, NOT_AN_IMAGE_FILE);
    } else {
        report_file("The file \"%s\" could not be read.", shown_path);
    }
    show_data_buffer_status();
    return image ? 1 : 0;
}

void load_image_command() {
    if (choose_image_file(SELECT_TO_LOAD) == 1) {
        const DirEntry& entry = chosen_entry();
        load_image_file(entry.host_path, entry.name, current_file_path);
    }
}

int confirm_replace(const char* name) {
    static char message[80];
    std::snprintf(message, sizeof message, "A file with the name \"%s\" exists.", name);
    const FieldLayout layout[] = {
        {2, 1, static_text, message, 0, 0, 0},
        {10, 3, choice_field, "Replace It", 'R', 0, 0},
    };
    set_form_layout(17, 7, 63, 11, "Warning", 1, layout, 2);
    // No unless chosen: Enter alone never replaces a file.
    set_choice_field(1, YES_NO_CHOICES, YES_NO_COUNT, CHOICE_NO);
    con_putc('\a');
    return run_form(shared_form) == 1 && get_choice_field(1) == CHOICE_YES ? 1 : 0;
}

void save_image_command() {
    char typed[FILE_NAME_CHARS + 1];
    copy_field_text(typed, sizeof typed, data_buffer.name);
    set_form_layout(25, 8, 55, 10, "Save Image", 0, SAVE_LAYOUT, 1);
    set_string_field(0, typed);
    if (run_form(shared_form) == 0) {
        return;
    }
    // Without a name the path would be the directory itself: nothing is saved.
    if (typed[std::strspn(typed, " ")] == '\0') {
        post_status_message("No file name was given: the image was not saved.");
        return;
    }
    if (!plain_file_name(typed)) {
        char message[200];
        std::snprintf(message, sizeof message,
                      "\"%s\" is not a plain file name (no path, no * or ?, no leading dot): "
                      "the image was not saved.",
                      typed);
        show_alert(message);
        return;
    }
    const std::string path = std::string(settings.Path) + typed;
    if (plat_file_exists(path) && confirm_replace(typed) == 0) {
        return;
    }
    post_quoted("Saving file \"%s\"...", typed);
    format_image_header(image_header_of(data_buffer), header_area());
    disk_error_code = -1;
    if (plat_save_file(path, ImageBuffer, IMAGE_FILE_BYTES) != 0 || disk_error_code != -1) {
        // The name stays the one the image had: no file holds it under the typed one.
        if (directory_missing()) {
            report_file("The path \"%s\" could not be found.", settings.Path);
        } else {
            report_file("An Error occurred while Saving \"%s\".", path);
        }
        return;
    }
    std::snprintf(data_buffer.name, sizeof data_buffer.name, "%s", typed);
    post_status_message("Image Save completed OK.");
    data_buffer.new_data = 0;
    data_buffer.modified = 0;
    show_data_buffer_status();
}
