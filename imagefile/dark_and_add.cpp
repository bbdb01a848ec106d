#include "core/app.h"
#include "core/data_buffer.h"
#include "core/image_allocator.h"
#include "imagefile/choose_file.h"
#include "imagefile/disk_error.h"
#include "imagefile/image_file.h"
#include "imagefile/image_io.h"
#include "platform/disk_file.h"
#include "textui/forms.h"
#include "textui/main_menu.h"
#include "textui/status_messages.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// A pixel equal in the image and the dark frame becomes this.
constexpr int DARK_PEDESTAL = 4;
// Of the header record, an addition reads the part that holds the numbers.
constexpr size_t ADDED_HEADER_BYTES = 128;

const char* const PROCEED_CANCEL[] = {"Proceed", "Cancel"};
constexpr int16_t CHOICE_PROCEED = 0;

const FieldLayout CAUTION_LAYOUT[] = {
    {16, 5, choice_field, "Proceed", 'P', 0, 0},
    {2, 1, static_text, "There is not enough memory to make a copy of the", 0, 0, 0},
    {2, 2, static_text, "data in memory. If an error occurs, the data", 0, 0, 0},
    {2, 3, static_text, "in the memory will be lost. Is it OK to proceed?\a", 0, 0, 0},
};

enum OffsetField { OFFSET_X = 2, OFFSET_Y = 3, OFFSET_COUNT = 4 };

const FieldLayout OFFSET_LAYOUT[] = {
    {2, 1, static_text, "Enter the amount the disk image should be", 0, 0, 0},
    {2, 2, static_text, "offset from the image in memory:", 0, 0, 0},
    {8, 3, long_field, "X offset", 'X', 0, 4},
    {8, 4, long_field, "Y offset", 'Y', 0, 4},
    {4, 5, long_field, "Count offset", 'C', 0, 4},
};

struct ImageOffset {
    int x = 0;
    int y = 0;
    int count = 0;
};

uint8_t clamp_pixel(int value) {
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The copy of the image that a failed operation puts back; none when it could not be
// allocated and the user chose to go on without it.
struct Backup {
    uint8_t* pixels = nullptr;
};

// False when there is no copy and the user does not want to go on.
bool make_backup(Backup& backup) {
    backup.pixels = static_cast<uint8_t*>(image_allocate(IMAGE_PIXELS));
    if (backup.pixels != nullptr) {
        std::memcpy(backup.pixels, ImageBuffer, IMAGE_PIXELS);
        return true;
    }
    return confirm_without_backup() == 1;
}

void undo_with_backup(const Backup& backup) {
    if (backup.pixels != nullptr) {
        std::memcpy(ImageBuffer, backup.pixels, IMAGE_PIXELS);
    } else {
        data_buffer.data_present = 0;
    }
}

void finish(Backup& backup) {
    std::free(backup.pixels);
    backup.pixels = nullptr;
    show_data_buffer_status();
}

void post_file_message(const char* format, const char* name) {
    char line[STATUS_MESSAGE_WIDTH + 1];
    std::snprintf(line, sizeof line, format, name);
    post_status_message(line);
}

void report_failure(const char* format, const char* error_text = nullptr) {
    char message[200];
    std::snprintf(message, sizeof message, format, current_file_path.c_str());
    if (error_text != nullptr) {
        report_file_error(message, error_text);
    } else {
        report_disk_error(message);
    }
}

bool subtract_lines(DiskFile& file) {
    uint8_t line[IMAGE_WIDTH];
    for (int y = 0; y < IMAGE_LINES; ++y) {
        if (plat_read_records(file, line, IMAGE_RECORD_BYTES, 1) != 1) {
            return false;
        }
        uint8_t* memory = ImageBuffer + y * IMAGE_WIDTH;
        for (int x = 0; x < IMAGE_WIDTH; ++x) {
            memory[x] = clamp_pixel(memory[x] - line[x] + DARK_PEDESTAL);
        }
    }
    return true;
}

bool add_lines(DiskFile& file, const ImageOffset& offset) {
    uint8_t line[IMAGE_WIDTH];
    for (int i = 0; i < IMAGE_LINES; ++i) {
        if (plat_read_records(file, line, IMAGE_RECORD_BYTES, 1) != 1) {
            return false;
        }
        const int target_line = i + offset.y;
        if (target_line < 0 || target_line >= IMAGE_LINES) {
            continue;
        }
        uint8_t* memory = ImageBuffer + target_line * IMAGE_WIDTH;
        for (int j = 0; j < IMAGE_WIDTH; ++j) {
            const int target = j + offset.x;
            if (target >= 0 && target < IMAGE_WIDTH) {
                memory[target] = clamp_pixel(memory[target] + line[j] - offset.count);
            }
        }
    }
    return true;
}

// The exposure of the added file joins the image's; no limit applies to the sum.
void add_exposure(const uint8_t* header) {
    long long exposure = 0;
    if (read_long_slice(header + HEADER_EXPOSURE_OFFSET, HEADER_NUMBER_CHARS, exposure)) {
        const long long sum = data_buffer.exposure_time + exposure;
        data_buffer.exposure_time = static_cast<int32_t>(sum > INT32_MAX   ? INT32_MAX
                                                         : sum < INT32_MIN ? INT32_MIN
                                                                           : sum);
    }
}

bool ask_offset(ImageOffset& offset) {
    set_form_layout(14, 4, 66, 10, "Image Offset", OFFSET_X, OFFSET_LAYOUT, 5);
    set_long_field(OFFSET_X, 0, -IMAGE_WIDTH, IMAGE_WIDTH);
    set_long_field(OFFSET_Y, 0, -IMAGE_LINES, IMAGE_LINES);
    set_long_field(OFFSET_COUNT, 0, -255, 255);
    if (run_form(shared_form) == 0) {
        return false;
    }
    offset.x = static_cast<int>(get_long_field(OFFSET_X));
    offset.y = static_cast<int>(get_long_field(OFFSET_Y));
    offset.count = static_cast<int>(get_long_field(OFFSET_COUNT));
    return true;
}

// The messages of an operation on the image in memory with a file.
struct FileOperation {
    const char* starting; // with the file's name
    const char* failed;   // with the file's path
    const char* done;
};

constexpr FileOperation SUBTRACTION = {
    "Subtracting \"%s\" from memory...",
    "The file \"%s\" could not be read and the subtraction could not be completed.",
    "Dark subtraction completed OK.",
};
constexpr FileOperation ADDITION = {
    "Adding the file \"%s\"...",
    "The file \"%s\" could not be read and the addition could not be completed.",
    "File add completed OK.",
};

// What became of the image in memory with the chosen file.
enum class FileWork { done, untouched, failed, not_an_image };

// Reads the file's header, then lets work change the image with its lines; a file that
// cannot be read that far, or is no image file, leaves the image untouched.
FileWork work_with_file(const FileOperation& operation,
                        const std::function<bool(DiskFile&, const uint8_t*)>& work) {
    const DirEntry& entry = chosen_entry();
    disk_error_code = -1;
    DiskFile file;
    if (!plat_open_host_file(entry.host_path, file)) {
        return FileWork::untouched;
    }
    post_file_message(operation.starting, entry.name);
    uint8_t header[ADDED_HEADER_BYTES];
    FileWork result = FileWork::untouched;
    if (plat_read_record_at(file, IMAGE_PIXELS, header, sizeof header) && disk_error_code == -1) {
        result = image_header_problem(header)[0] != '\0' ? FileWork::not_an_image
                 : work(file, header)                    ? FileWork::done
                                                         : FileWork::failed;
    }
    plat_close_file(file);
    return result == FileWork::done && disk_error_code != -1 ? FileWork::failed : result;
}

// Changes the image with the chosen file, with a backup copy that a failure puts back.
void run_with_backup(const FileOperation& operation,
                     const std::function<bool(DiskFile&, const uint8_t*)>& work) {
    Backup backup;
    if (make_backup(backup)) {
        const int32_t exposure_before = data_buffer.exposure_time;
        switch (work_with_file(operation, work)) {
        case FileWork::done:
            post_status_message(operation.done);
            data_buffer.modified = 1;
            break;
        case FileWork::failed:
            undo_with_backup(backup);
            data_buffer.exposure_time = exposure_before;
            report_failure(operation.failed);
            break;
        case FileWork::untouched: report_failure(operation.failed); break;
        case FileWork::not_an_image: report_failure(operation.failed, NOT_AN_IMAGE_FILE); break;
        }
    }
    finish(backup);
}

} // namespace

int confirm_without_backup() {
    set_form_layout(11, 4, 69, 10, "Caution", 0, CAUTION_LAYOUT, 4);
    set_choice_field(0, PROCEED_CANCEL, 2, 1);
    return run_form(shared_form) == 1 && get_choice_field(0) == CHOICE_PROCEED ? 1 : 0;
}

void dark_subtract_command() {
    if (choose_image_file(SELECT_TO_SUBTRACT) == 1) {
        run_with_backup(SUBTRACTION,
                        [](DiskFile& file, const uint8_t*) { return subtract_lines(file); });
    }
}

void add_image_command() {
    ImageOffset offset;
    if (choose_image_file(SELECT_TO_ADD) == 1 && ask_offset(offset)) {
        run_with_backup(ADDITION, [&offset](DiskFile& file, const uint8_t* header) {
            if (!add_lines(file, offset) || disk_error_code != -1) {
                return false;
            }
            add_exposure(header);
            return true;
        });
    }
}
