#include "platform/graphics_png.h"

#include "platform/graphics.h"
#include "platform/headless.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <vector>

namespace {

// The headless front end's "dump-png" goes to the screen writer.
const bool png_dump_installed = [] {
    headless_png_dump = [](const std::string& path) { gr_write_png(path); };
    return true;
}();

} // namespace

bool write_picture_png(const std::string& path, const ScreenPicture& picture) {
    (void)png_dump_installed;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "astrivel: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::vector<png_byte> row(static_cast<size_t>(picture.width) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::fprintf(stderr, "astrivel: PNG error writing %s\n", path.c_str());
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        const uint32_t* in = &picture.pixels[static_cast<size_t>(y * picture.width)];
        for (int x = 0; x < picture.width; ++x) {
            row[3 * x] = static_cast<png_byte>(in[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(in[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(in[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

bool gr_write_png(const std::string& path) {
    ScreenPicture picture;
    picture_of_screen(picture, false);
    return write_picture_png(path, picture);
}

void gr_dump_png_at_exit() {
    const char* path = std::getenv("ASTRIVEL_DUMP");
    if (path != nullptr && *path != '\0' && graphics.showing) {
        gr_write_png(std::string(path) + ".png");
    }
}
