// The driver's command line, by the convention of the program's other tools: -h/--help and
// --version are answered here; -v (more messages on stderr, as every INDI driver takes it) and
// the driver's work are libindi's own entry point, which this one runs after it.
#include "astrivel_version.h"
#include "core/command_options.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

constexpr const char* PROGRAM = "indi_kv9_ccd";

constexpr const char* HELP =
    "Usage: indi_kv9_ccd [-v]...\n"
    "\n"
    "The INDI driver of the KV-9 camera: the device \"KV-9\" (a CCD with a guide port)\n"
    "for KStars/Ekos, PHD2 and the other INDI clients. indiserver starts it and speaks\n"
    "INDI with it on its standard input and output:\n"
    "    indiserver -v indi_kv9_ccd\n"
    "then set DEVICE_PORT (for example /dev/ttyUSB0; the user needs the dialout group)\n"
    "and CONNECTION. Its settings are kept in ~/.indi/KV-9_config.xml.\n"
    "\n"
    "  -v, --verbose  more messages on standard error (more for each -v)\n"
    "  -h, --help     show this text and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Exit status: 0 after --help and --version; 1 when indiserver goes away (the\n"
    "driver's usual end); 2 for a wrong command line, as in every ASTRIVEL tool.\n";

enum DriverOption { HELP_OPTION, VERSION_OPTION, VERBOSE_OPTION };

constexpr CommandOption OPTIONS[] = {
    {.name = "--help", .short_name = 'h'},
    {.name = "--version"},
    {.name = "--verbose", .short_name = 'v'},
};

using MainFunction = int (*)(int, char**);

// Ends a run that only answered its command line. libindi's device, made when the program
// starts, writes a configuration file (~/.indi/_config.xml) when it is destroyed if there is
// none: an answer to --version must leave nothing behind, so the program ends here without
// destroying it.
[[noreturn]] void end_answered(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace

int main(int argc, char** argv) {
    const CommandArguments arguments = read_command_arguments(argc, argv, OPTIONS);
    if (!arguments.error.empty()) {
        end_answered(usage_error(stderr, PROGRAM, arguments.error));
    }
    if (option_given(arguments, HELP_OPTION)) {
        std::fputs(HELP, stdout);
        end_answered(0);
    }
    if (option_given(arguments, VERSION_OPTION)) {
        std::printf("%s %s\n", PROGRAM, ASTRIVEL_VERSION);
        end_answered(0);
    }
    if (!arguments.operands.empty()) {
        end_answered(
            usage_error(stderr, PROGRAM, "unexpected argument '" + arguments.operands[0] + "'"));
    }
    // libindi's entry point reads INDI from standard input until indiserver goes; it takes
    // "-v" for each level of verbosity.
    const auto indi_main = reinterpret_cast<MainFunction>(dlsym(RTLD_NEXT, "main"));
    if (indi_main == nullptr) {
        std::fprintf(stderr, "%s: libindi's driver entry point is missing: %s\n", PROGRAM,
                     dlerror());
        return 1;
    }
    std::vector<std::string> indi_arguments = {argv[0]};
    for (const OptionGiven& given : arguments.options) {
        if (given.option == VERBOSE_OPTION) {
            indi_arguments.push_back("-v");
        }
    }
    std::vector<char*> indi_argv;
    for (std::string& argument : indi_arguments) {
        indi_argv.push_back(argument.data());
    }
    indi_argv.push_back(nullptr);
    return indi_main(static_cast<int>(indi_arguments.size()), indi_argv.data());
}
