#include "app/command_line.h"

#include "astrivel_version.h"
#include "core/command_options.h"

#include <string>

namespace {

constexpr const char* HELP =
    "Usage: astrivel [-h | --help | --version]\n"
    "\n"
    "ASTRIVEL runs the KV-9 CCD camera (192 x 165 pixels, 8 bits) on a serial line at the\n"
    "telescope: exposures, focusing, image display and photometry, image files, and\n"
    "autoguiding through the camera's four telescope relays. It is worked from the keyboard\n"
    "(a menu bar, forms, graphics views) in a window, in a terminal or headless.\n"
    "\n"
    "Against the simulated camera:\n"
    "    kv9sim --link /tmp/kv9-camera &\n"
    "    ASTRIVEL_COM1=/tmp/kv9-camera astrivel\n"
    "  (in the source tree, bash tools/run-sim.sh builds both and does this.)\n"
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
    "  -h, --help  show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status: 0 after Quit and after Ctrl-C (Ctrl-Break); 1 when the settings could not\n"
    "be saved at Quit or the program could not start; 128 plus the signal's number after\n"
    "SIGTERM, SIGHUP or SIGQUIT; 2 for a wrong command line (an unknown option or an\n"
    "argument), as in every ASTRIVEL tool.\n";

enum CommandLineOption { HELP_OPTION, VERSION_OPTION };

constexpr CommandOption OPTIONS[] = {
    {.name = "--help", .short_name = 'h'},
    {.name = "--version"},
};

} // namespace

CommandLine read_command_line(int argc, char** argv, std::FILE* out, std::FILE* err) {
    const CommandArguments arguments = read_command_arguments(argc, argv, OPTIONS);
    if (!arguments.error.empty()) {
        return {false, usage_error(err, "astrivel", arguments.error)};
    }
    // Help and version answer whatever else is on the line.
    if (option_given(arguments, HELP_OPTION)) {
        std::fputs(HELP, out);
        return {false, 0};
    }
    if (option_given(arguments, VERSION_OPTION)) {
        std::fprintf(out, "astrivel %s\n", ASTRIVEL_VERSION);
        return {false, 0};
    }
    if (!arguments.operands.empty()) {
        const std::string message = "unexpected argument '" + arguments.operands[0] + "'";
        return {false, usage_error(err, "astrivel", message)};
    }
    return {};
}
