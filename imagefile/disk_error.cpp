#include "imagefile/disk_error.h"

#include "platform/file_errors.h"
#include "platform/files.h"
#include "textui/message_box.h"

#include <string>

int16_t disk_error_code = -1;

namespace {

struct DeviceErrorText {
    int code;
    const char* text;
};

constexpr DeviceErrorText DEVICE_ERROR_TEXTS[] = {
    {0, "Write Protected"}, {1, "Unknown Drive"},          {2, "Drive not Ready"},
    {4, "Data Error"},      {8, "Track/Sector not Found"}, {10, "Write Error"},
    {11, "Read Error"},     {12, "General Error"},
};

// Runs inside the failing file operation: records the code and lets the operation fail.
void record_device_error(int code) { disk_error_code = static_cast<int16_t>(code); }

} // namespace

void install_critical_error_handler() {
    disk_error_code = -1;
    plat_set_device_error_handler(record_device_error);
}

std::string device_error_text(int code) {
    for (const DeviceErrorText& entry : DEVICE_ERROR_TEXTS) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return std::to_string(code);
}

std::string disk_error_message(const char* message) {
    const std::string error = disk_error_code == -1 ? plat_error_text(plat_system_error())
                                                    : device_error_text(disk_error_code);
    return std::string(message) + " Error:" + error;
}

void report_disk_error(const char* message) { show_alert(disk_error_message(message).c_str()); }

void report_file_error(const char* message, const char* error_text) {
    show_alert((std::string(message) + " Error:" + error_text).c_str());
}
