// The configuration reader takes a hand-editable file: any bytes must leave valid settings.
#include "core/config.h"
#include "core/settings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (parse_config(text)) {
        // What was read is written back in the same form and reads again the same.
        if (std::memchr(settings.Path, '\0', sizeof settings.Path) == nullptr ||
            std::memchr(settings.File_filter, '\0', sizeof settings.File_filter) == nullptr) {
            std::abort();
        }
        const std::string written = format_config();
        if (!parse_config(written) || format_config() != written) {
            std::abort();
        }
    }
    return 0;
}
