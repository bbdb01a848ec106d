// astrivel-export: image files as FITS or PNG for today's astronomy tools.
#include "imagefile/image_export.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_NOT_AN_IMAGE = 2;
constexpr int EXIT_USAGE = 64;

const char* const USAGE =
    "Usage: astrivel-export [--format fits|png] [-o OUTPUT] [--force] IMAGEFILE...\n"
    "\n"
    "Writes each image file as FITS (the default) or PNG, as NAME.fits or NAME.png beside it,\n"
    "or to OUTPUT: a file for one image file, a directory for several.\n"
    "\n"
    "  --format fits|png  the kind of file to write\n"
    "  -o, --output PATH  where to write\n"
    "  --force            replace files that exist (they are kept otherwise)\n"
    "  -h, --help         this text\n"
    "\n"
    "FITS files hold the picture bottom line first (ROWORDER 'BOTTOM-UP'), so that viewers\n"
    "show it as ASTRIVEL does, with EXPTIME, FOCALLEN, APTAREA, XPIXSZ, YPIXSZ, INSTRUME,\n"
    "DATE-OBS (in UTC, from the picture stamp's local time) and the note as a COMMENT.\n"
    "PNG files are 8-bit grey.\n"
    "\n"
    "Exit status: 0 when every file was written, 2 when an input is not an image file (the\n"
    "others are still written), 1 on other failures, 64 for wrong arguments.\n";

struct Options {
    bool png = false;
    bool force = false;
    std::string output;
    std::vector<std::string> inputs;
};

int usage_error(const std::string& message) {
    std::fprintf(stderr, "astrivel-export: %s\nTry 'astrivel-export --help'.\n", message.c_str());
    return EXIT_USAGE;
}

// Returns -1 when the options are good, else the exit status.
int parse_options(int argc, char** argv, Options& o) {
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
            o.inputs.push_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--force") {
            o.force = true;
        } else if (arg == "--format" || arg.rfind("--format=", 0) == 0) {
            std::string value = arg.size() > 8 ? arg.substr(9) : "";
            if (arg == "--format") {
                if (i + 1 == argc) {
                    return usage_error("--format needs fits or png");
                }
                value = argv[++i];
            }
            if (value != "fits" && value != "png") {
                return usage_error("unknown format '" + value + "' (fits or png)");
            }
            o.png = value == "png";
        } else if (arg == "-o" || arg == "--output" || arg.rfind("--output=", 0) == 0) {
            if (arg.rfind("--output=", 0) == 0) {
                o.output = arg.substr(9);
            } else if (i + 1 == argc) {
                return usage_error(arg + " needs a path");
            } else {
                o.output = argv[++i];
            }
        } else {
            return usage_error("unknown option " + arg);
        }
    }
    if (o.inputs.empty()) {
        return usage_error("no image file given");
    }
    if (o.inputs.size() > 1 && !o.output.empty() && !fs::is_directory(o.output)) {
        return usage_error("with several image files, " + o.output + " must be a directory");
    }
    return -1;
}

std::string output_path(const Options& o, const std::string& input) {
    const fs::path in(input);
    fs::path name = in.filename();
    name.replace_extension(o.png ? ".png" : ".fits");
    if (o.output.empty()) {
        return (in.parent_path() / name).string();
    }
    if (fs::is_directory(o.output)) {
        return (fs::path(o.output) / name).string();
    }
    return o.output;
}

int convert(const Options& o, const std::string& input) {
    std::string bytes;
    // One byte more than an image file: a longer file is read far enough to say so.
    const int read_error = plat_read_file(input, IMAGE_FILE_BYTES + 1, bytes);
    if (read_error == EFBIG) {
        std::fprintf(stderr, "astrivel-export: %s: not an image file: longer than %d bytes\n",
                     input.c_str(), IMAGE_FILE_BYTES);
        return EXIT_NOT_AN_IMAGE;
    }
    if (read_error != 0) {
        std::fprintf(stderr, "astrivel-export: %s: cannot be read: %s\n", input.c_str(),
                     plat_error_text(read_error).c_str());
        return EXIT_FAILED;
    }
    static ImageFileContents image;
    std::string why;
    if (!parse_image_file(bytes, image, why)) {
        std::fprintf(stderr, "astrivel-export: %s: not an image file: %s\n", input.c_str(),
                     why.c_str());
        return EXIT_NOT_AN_IMAGE;
    }
    std::string out;
    const bool made = o.png ? image_png_bytes(image, out, why) : image_fits_bytes(image, out, why);
    if (!made) {
        std::fprintf(stderr, "astrivel-export: %s: %s\n", input.c_str(), why.c_str());
        return EXIT_FAILED;
    }
    const std::string path = output_path(o, input);
    std::error_code same_error;
    if (fs::equivalent(path, input, same_error)) {
        std::fprintf(stderr,
                     "astrivel-export: %s: the output would replace the image file itself\n",
                     input.c_str());
        return EXIT_FAILED;
    }
    const int error = o.force ? plat_replace_file(path, out.data(), out.size())
                              : plat_create_file(path, out.data(), out.size());
    if (error == EEXIST) {
        std::fprintf(stderr, "astrivel-export: %s exists (use --force to replace it)\n",
                     path.c_str());
        return EXIT_FAILED;
    }
    if (error != 0) {
        std::fprintf(stderr, "astrivel-export: %s: %s\n", path.c_str(),
                     plat_error_text(error).c_str());
        return EXIT_FAILED;
    }
    std::printf("%s -> %s\n", input.c_str(), path.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    const int parsed = parse_options(argc, argv, o);
    if (parsed >= 0) {
        return parsed;
    }
    int status = 0;
    for (const std::string& input : o.inputs) {
        const int result = convert(o, input);
        if (result == EXIT_NOT_AN_IMAGE || (result != 0 && status == 0)) {
            status = result;
        }
    }
    return status;
}
