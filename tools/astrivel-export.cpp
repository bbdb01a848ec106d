// astrivel-export: image files as FITS or PNG for today's astronomy tools.
#include "astrivel_version.h"
#include "core/app.h"
#include "core/command_options.h"
#include "core/settings.h"
#include "display/render.h"
#include "display/screen_geometry.h"
#include "imagefile/image_export.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int EXIT_FAILED = 1;
// An input that is not an image file is a wrong command line too, with the one status of a
// wrong command line in every tool (as are an unknown option, a bad value and two image files
// for one output); the other inputs are still written.
constexpr int EXIT_NOT_AN_IMAGE = USAGE_EXIT_STATUS;

const char* const USAGE =
    "Usage: astrivel-export [--format fits|png] [--raw] [-o OUTPUT] [--force] IMAGEFILE...\n"
    "\n"
    "Writes each image file as FITS (the default) or PNG, as NAME.fits or NAME.png beside it,\n"
    "or to OUTPUT: a file for one image file, a directory for several or when OUTPUT ends in\n"
    "'/' (made when it does not exist).\n"
    "\n"
    "  --format fits|png  the kind of file to write\n"
    "  --raw              PNG: the camera's values as they are, not stretched\n"
    "  -o, --output PATH  where to write\n"
    "  --force            replace files that exist (they are kept otherwise)\n"
    "  -h, --help         this text\n"
    "  --version          the version\n"
    "A value follows its option as the next argument or after '=' (--format=png, -o out/);\n"
    "'--' ends the options, for image files whose names start with '-'.\n"
    "\n"
    "FITS files hold the picture bottom line first (ROWORDER 'BOTTOM-UP'), so that viewers\n"
    "show it as ASTRIVEL does, with EXPTIME, FOCALLEN, APTAREA, XPIXSZ, YPIXSZ, INSTRUME,\n"
    "DATE-OBS (in UTC, from the picture stamp's local time) and the note as a COMMENT.\n"
    "FITS files hold the camera's values as they are.\n"
    "PNG files are 8-bit grey pictures, stretched by default to the contrast the program's\n"
    "display chooses for the image (the automatic contrast: the darkest 20 % of the pixels\n"
    "black, the brightest 4 % white), since the raw values of a night sky are nearly black;\n"
    "--raw keeps the values, for measuring.\n"
    "\n"
    "Two image files that would be written to the same output are refused before anything is\n"
    "written, with or without --force.\n"
    "\n"
    "Exit status: 0 when every file was written; 2 for a wrong command line, as in every\n"
    "ASTRIVEL tool: an unknown option or bad value, two image files for one output (nothing\n"
    "is written), or an input that is not an image file (the others are still written);\n"
    "1 on other failures.\n";

struct Options {
    bool png = false;
    bool raw = false;
    bool force = false;
    std::string output;
    std::vector<std::string> inputs;
};

enum ExportOption {
    HELP_OPTION,
    VERSION_OPTION,
    FORMAT_OPTION,
    RAW_OPTION,
    OUTPUT_OPTION,
    FORCE_OPTION
};

constexpr CommandOption OPTIONS[] = {
    {.name = "--help", .short_name = 'h'},
    {.name = "--version"},
    {.name = "--format", .value = "fits or png"},
    {.name = "--raw"},
    {.name = "--output", .short_name = 'o', .value = "PATH"},
    {.name = "--force"},
};

int usage_error(const std::string& message) {
    return usage_error(stderr, "astrivel-export", message);
}

// -o names a directory when it ends in '/', exists as one, or takes several image files.
bool writes_to_directory(const Options& o) {
    return !o.output.empty() &&
           (o.output.back() == '/' || o.inputs.size() > 1 || fs::is_directory(o.output));
}

// Returns -1 when the options are good, else the exit status.
int parse_options(int argc, char** argv, Options& o) {
    const CommandArguments arguments = read_command_arguments(argc, argv, OPTIONS);
    if (!arguments.error.empty()) {
        return usage_error(arguments.error);
    }
    // Help and version answer whatever else is on the line.
    if (option_given(arguments, HELP_OPTION)) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (option_given(arguments, VERSION_OPTION)) {
        std::printf("astrivel-export %s\n", ASTRIVEL_VERSION);
        return 0;
    }
    for (const OptionGiven& given : arguments.options) {
        switch (given.option) {
        case FORMAT_OPTION:
            if (given.value != "fits" && given.value != "png") {
                return usage_error(bad_value(given, "fits or png"));
            }
            o.png = given.value == "png";
            break;
        case RAW_OPTION: o.raw = true; break;
        case OUTPUT_OPTION:
            if (given.value.empty()) {
                return usage_error(bad_value(given, "a file or a directory"));
            }
            o.output = given.value;
            break;
        case FORCE_OPTION: o.force = true; break;
        default: break;
        }
    }
    o.inputs = arguments.operands;
    if (o.inputs.empty()) {
        return usage_error("no image file given");
    }
    if (o.raw && !o.png) {
        return usage_error("--raw is for PNG files (FITS files always hold the raw values)");
    }
    if (writes_to_directory(o) && fs::exists(o.output) && !fs::is_directory(o.output)) {
        return usage_error(o.output + " is not a directory" +
                           (o.inputs.size() > 1 ? ", as several image files need" : ""));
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
    if (writes_to_directory(o)) {
        return (fs::path(o.output) / name).string();
    }
    return o.output;
}

// The file a path names, so that "a/x.png", "./a/x.png" and a link to a/ are one.
fs::path same_file_key(const std::string& path) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(path, error);
    return error ? fs::path(path).lexically_normal() : resolved;
}

// Two inputs that would be written to the same file (one over the other with --force, or
// the second refused half-way without it) stop the run before anything is written.
int refuse_shared_outputs(const Options& o) {
    std::map<fs::path, std::string> inputs_by_output;
    for (const std::string& input : o.inputs) {
        const std::string out = output_path(o, input);
        const auto [taken, fresh] = inputs_by_output.emplace(same_file_key(out), input);
        if (!fresh) {
            return usage_error(taken->second + " and " + input + " would both be written to " +
                               out);
        }
    }
    return -1;
}

// The directory of -o, made when it does not exist yet.
int make_output_directory(const Options& o) {
    if (!writes_to_directory(o)) {
        return -1;
    }
    std::error_code error;
    fs::create_directories(o.output, error);
    if (error) {
        std::fprintf(stderr, "astrivel-export: %s: %s\n", o.output.c_str(),
                     error.message().c_str());
        return EXIT_FAILED;
    }
    return -1;
}

// The pixels stretched as the program's display shows them with its automatic contrast:
// the histogram's 20 % level is the background (black) and its 96 % level the top (white).
void stretch_to_display_contrast(ImageFileContents& image) {
    ImageBuffer = image.pixels;
    image_histogram(0, 0, 0, 0);
    apply_automatic_contrast();
    screen_geometry.top_level = 255;
    for (int line = 0; line < IMAGE_LINES; ++line) {
        uint8_t* row = image.pixels + line * IMAGE_WIDTH;
        map_row_contrast(row, IMAGE_WIDTH, row);
    }
    ImageBuffer = nullptr;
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
    if (o.png && !o.raw) {
        stretch_to_display_contrast(image);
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
    int parsed = parse_options(argc, argv, o);
    if (parsed < 0) {
        parsed = refuse_shared_outputs(o);
    }
    if (parsed < 0) {
        parsed = make_output_directory(o);
    }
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
