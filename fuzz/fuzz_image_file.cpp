// Image files come from disks and other programs: any bytes must load or be refused without
// harm. The header reader gets the input as a header record; the whole load path gets it as
// a file, and must either take it whole (31872 bytes or more, with an image header) with its
// values in their limits, or leave the image in memory and its values as they were.
#include "core/app.h"
#include "core/data_buffer.h"
#include "core/image_allocator.h"
#include "imagefile/disk_error.h"
#include "imagefile/image_export.h"
#include "imagefile/image_file.h"
#include "imagefile/image_io.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Every wait for a key (the Alert of a failed load) is answered at once.
void answer_with_esc(uint32_t, bool wanted) {
    if (wanted) {
        kbd_push(27, 1);
    }
}

std::string temp_directory;

void remove_temp_directory() {
    unlink((temp_directory + "/IMAGE.IMG").c_str());
    rmdir(temp_directory.c_str());
}

std::string set_up() {
    static FrontEnd front_end;
    front_end.pump = answer_with_esc;
    frontend_install(&front_end);
    check(allocate_image_buffers());
    install_critical_error_handler();
    char directory[] = "/tmp/astrivel-fuzz-XXXXXX";
    check(mkdtemp(directory) != nullptr);
    temp_directory = directory;
    std::atexit(remove_temp_directory);
    return temp_directory + "/IMAGE.IMG";
}

// The header's values are floats: a limit is held as the float nearest to it.
bool within(float value, double low, double high) {
    return value >= static_cast<float>(low) && value <= static_cast<float>(high);
}

void check_header(const ImageHeader& h) {
    check(std::strlen(h.note) <= static_cast<size_t>(IMAGE_NOTE_CHARS));
    for (const char* c = h.note; *c != '\0'; ++c) {
        check(static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7F);
    }
    check(h.exposure_time >= EXPOSURE_MIN_HUNDREDTHS && h.exposure_time <= EXPOSURE_MAX_HUNDREDTHS);
    check(within(h.focal_length, FOCAL_LENGTH_MIN_INCHES, FOCAL_LENGTH_MAX_INCHES));
    check(within(h.aperture_area, APERTURE_MIN_SQUARE_INCHES, APERTURE_MAX_SQUARE_INCHES));
    check(within(h.response, RESPONSE_MIN, RESPONSE_MAX));
    check(!h.stamp_zone_known || std::abs(h.stamp_utc_offset_minutes) <= UTC_OFFSET_MAX_MINUTES);
}

void check_load(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr);
    check(std::fwrite(data, 1, size, file) == size || size == 0);
    std::fclose(file);
    std::memset(ImageBuffer, 0x5A, IMAGE_BLOCK_BYTES);
    data_buffer = {};
    data_buffer.exposure_time = -7;
    const DataBuffer before = data_buffer;
    const int loaded = load_image_file(path, "IMAGE.IMG", ".\\IMAGE.IMG");
    const bool image = size >= static_cast<size_t>(IMAGE_FILE_BYTES) &&
                       image_header_problem(data + IMAGE_PIXELS)[0] == '\0';
    check(loaded == (image ? 1 : 0));
    if (loaded == 1) {
        check(std::memcmp(ImageBuffer, data, IMAGE_PIXELS) == 0);
        check(data_buffer.data_present == 1);
        check_header(image_header_of(data_buffer));
    } else {
        check(std::memcmp(&data_buffer, &before, sizeof before) == 0);
        for (int i = 0; i < IMAGE_BLOCK_BYTES; ++i) {
            check(ImageBuffer[i] == 0x5A);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = set_up();

    // The header reader, with fallbacks that are themselves out of range.
    uint8_t record[IMAGE_RECORD_BYTES] = {};
    const size_t header_at = size > static_cast<size_t>(IMAGE_PIXELS) ? IMAGE_PIXELS : 0;
    std::memcpy(record, data + header_at, std::min(size - header_at, sizeof record));
    check_header(read_image_header(record, {NAN, INFINITY, -1.0f}).header);

    // The export's reading of a whole file, and its FITS and PNG when it accepts one.
    static ImageFileContents image;
    std::string why;
    if (parse_image_file(std::string(reinterpret_cast<const char*>(data), size), image, why)) {
        std::string fits, png;
        check(image_fits_bytes(image, fits, why) && fits.size() % 2880 == 0);
        check(image_png_bytes(image, png, why));
    } else {
        check(!why.empty());
    }

    check_load(path, data, size);
    return 0;
}
