#include "app/command_line.h"

#include <cstring>

namespace {

constexpr const char* VERSION = "1.0";
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE = "usage: astrivel [--help | --version]\n";

constexpr const char* HELP =
    "ASTRIVEL runs the KV-9 CCD camera (192 x 165 pixels, 8 bits) on a serial line at the\n"
    "telescope: exposures, focusing, image display and photometry, image files, and\n"
    "autoguiding through the camera's four telescope relays. It is worked from the keyboard\n"
    "(a menu bar, forms, graphics views) in a window, in a terminal or headless.\n"
    "\n"
    "Against the simulated camera:\n"
    "    build/kv9sim --link run/kv9-camera &\n"
    "    ASTRIVEL_COM1=run/kv9-camera astrivel\n"
    "  (bash tools/run-sim.sh builds and does both.)\n"
    "\n"
    "Against a camera on a serial port, for example a USB adapter:\n"
    "    ASTRIVEL_COM1=/dev/ttyUSB0 astrivel\n"
    "  The user needs access to the port: be in the dialout group\n"
    "  (sudo adduser $USER dialout, then log in again).\n"
    "\n"
    "Settings are kept in astrivel.cfg in the current directory; image files and\n"
    "TRACKLOG.TXT are written there too, or under the image path set in the program.\n"
    "\n"
    "Environment:\n"
    "  ASTRIVEL_COM1, ASTRIVEL_COM2   device of COM1 / COM2 (default /dev/ttyS0, /dev/ttyS1)\n"
    "  ASTRIVEL_DISPLAY               sdl (window), terminal or headless\n"
    "                                 (default: sdl with a display, else terminal on a\n"
    "                                 terminal, else headless)\n"
    "  ASTRIVEL_DRIVE_A ... _Z        host directory a DOS drive letter stands for\n"
    "  ASTRIVEL_KEYS                  key script (headless; window and terminal when set)\n"
    "  ASTRIVEL_DUMP                  headless: file that receives the text screen at exit\n"
    "  ASTRIVEL_FONT_DIR              where the PC console fonts are\n"
    "                                 (default /usr/share/consolefonts)\n"
    "\n"
    "Options:\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n";

bool is_option(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0;
}

} // namespace

CommandLine read_command_line(int argc, char** argv, std::FILE* out, std::FILE* err) {
    if (argc <= 1) {
        return {};
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(HELP, out);
        return {false, 0};
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fprintf(out, "astrivel %s\n", VERSION);
        return {false, 0};
    }
    // The first argument that cannot be taken: one not known, or any after the one option.
    const char* refused = is_option(argv[1]) ? argv[2] : argv[1];
    std::fprintf(err, "astrivel: %s '%s'\n",
                 refused[0] == '-' && !is_option(refused) ? "unknown option"
                                                          : "unexpected argument",
                 refused);
    std::fputs(USAGE, err);
    return {false, EXIT_USAGE};
}
