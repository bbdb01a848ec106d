// astrivel-guidelog: reads the tracking log of an autoguiding run and writes it as a guide log
// of the PHD2 guider, prints its statistics, or plots it.
#include "astrivel_version.h"
#include "core/command_options.h"
#include "core/config.h"
#include "core/settings.h"
#include "platform/files.h"
#include "platform/graphics_png.h"
#include "tools/guidelog/guide_plot.h"
#include "tools/guidelog/guide_run.h"
#include "tools/guidelog/phd2_log.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
// A wrong command line, or a file that is not a tracking log: the status of a wrong command
// line in every ASTRIVEL tool.
constexpr int EXIT_USAGE = USAGE_EXIT_STATUS;
constexpr double SCALE_DISAGREEMENT = 0.02;
// A line a second for a year is some 2 GB less than this; a bigger file is not a log.
constexpr size_t LOG_MAX_BYTES = size_t{1} << 31;

const char* const OVERVIEW =
    "Usage: astrivel-guidelog COMMAND TRACKLOG.TXT [OPTIONS]\n"
    "\n"
    "Reads the tracking log of an autoguiding run (TRACKLOG.TXT) and\n"
    "  phd2    writes it as a PHD2 guide log (version 2.5), for guide-log viewers\n"
    "  stats   prints the RMS and peak errors, the cycles and the lost-star cycles\n"
    "  plot    draws the errors and corrections against time into a PNG file\n"
    "\n"
    "\"astrivel-guidelog COMMAND --help\" tells more about each. Lines that are not whole (a\n"
    "last line cut short by a crash, blank or damaged lines) are skipped and named on stderr.\n"
    "\n"
    "  -h, --help   this text (after a command, that command's)\n"
    "  --version    the version\n"
    "A value follows its option as the next argument or after '=' (--scale=1.2, -o guide.txt),\n"
    "and options may come before or after the command and the log.\n"
    "\n"
    "Exit status: 0 done; 1 a file could not be read or written, or the run does not give\n"
    "what was asked; 2 a wrong command line (as in every ASTRIVEL tool), or a file that is\n"
    "not a tracking log.\n";

const char* const SCALE_HELP =
    "  --scale ARCSEC_PER_PIXEL[,ARCSEC_PER_LINE]\n"
    "           the image scale, X's in arcseconds per pixel; Y's (per line) is 1.164 times\n"
    "           as large unless given after the comma. For a focal length of F inches it is\n"
    "           111.66 / F. Needed only when the star hardly moved, so that the log does not\n"
    "           give the scale; when given, it is the scale used (the arcsecond figures\n"
    "           are the pixel errors at it), and a log that disagrees by more than 2 % is\n"
    "           warned of.\n";

const char* const UNITS_HELP =
    "Units. The log's XEr and YEr columns are arcseconds already (the error in pixels times\n"
    "the image scale of the program's focal length); the arcsecond figures are those columns\n"
    "as they stand, unless --scale gives another scale. Pixels are recovered from the star's "
    "logged position: the error is XPos\n"
    "and YPos less the lock position (the run's desired position, a whole pixel and line),\n"
    "which the log gives together with the image scale, since every logged error is\n"
    "(position - lock) x scale. X is in pixels, Y in lines (a line is 16 / 13.75 = 1.164\n"
    "pixel widths high), a total in pixel widths.\n";

const char* const STATS_HELP =
    "Usage: astrivel-guidelog stats TRACKLOG.TXT [--scale ARCSEC_PER_PIXEL[,ARCSEC_PER_LINE]]\n"
    "\n"
    "Prints the number of guide cycles and of cycles without a star (lost), the lock position\n"
    "and image scale, and over the cycles with a star, in arcseconds and in pixels, on X, on Y\n"
    "and in total (the distance; RMS total = sqrt(RMS X^2 + RMS Y^2)):\n"
    "  RMS about lock  the RMS of the error about the lock position, where the star was held.\n"
    "  RMS about mean  the RMS about the mean error: the scatter alone, which guide-log\n"
    "                  viewers show as the RMS. The two differ by the mean error:\n"
    "                  RMS about lock^2 = RMS about mean^2 + mean^2 on each axis.\n"
    "  mean            the mean error, the run's steady offset from the lock position.\n"
    "  peak            the largest error.\n"
    "\n";

const char* const PHD2_HELP =
    "Usage: astrivel-guidelog phd2 TRACKLOG.TXT [-o OUT] [--date YYYY-MM-DD] [--scale ...]\n"
    "\n"
    "Writes the run as a PHD2 guide log, version 2.5, to OUT (else to standard output): the\n"
    "version line, one guiding section (\"Guiding Begins at\", the settings the log knows:\n"
    "pixel scale and focal length, camera, lock position; the column line\n"
    "Frame,Time,mount,dx,dy,...,SNR,ErrorCode; one row per guide cycle) and its end.\n"
    "  Frame    the cycles counted from 1.\n"
    "  Time     seconds since the first cycle; the log keeps whole seconds, and the cycles\n"
    "           logged in one second share it evenly.\n"
    "  dx, dy   the error in pixels and lines. X is RA and Y is Dec: RARawDistance is dx and\n"
    "           DECRawDistance is dy in pixel widths (lines x 1.164), so that the header's one\n"
    "           pixel scale gives arcseconds on both axes. RAGuideDistance, DECGuideDistance:\n"
    "           the averaged error a pulse corrects, 0 without a pulse.\n"
    "  RADuration, DECDuration\n"
    "           the pulse in milliseconds: the logged correction, without the dead time.\n"
    "  RADirection  W for the correction of a positive X error (the X- relay with Forward\n"
    "           polarity), E for a negative one (X+). DECDirection: S for a positive Y error\n"
    "           (Y-), N for a negative one (Y+). The averaging window (Average_count) is\n"
    "           recovered from which cycles carry corrections.\n"
    "  StarMass the logged brightness. SNR is not measured and written as 0.00.\n"
    "  A cycle without a star is a dropped frame: \"DROP\", error code 3, \"Star lost - low\n"
    "  mass\", no pulse.\n"
    "\n"
    "  The mount line carries the guide rates xRate and yRate (pixels and, for Dec, pixel\n"
    "  widths a second): the correction speeds of the configuration file, the mean of each\n"
    "  axis's two relays, so that a viewer draws each pulse as far as it moves the star.\n"
    "\n"
    "  -o, --output OUT\n"
    "           the file to write (replaced whole).\n"
    "  --date YYYY-MM-DD\n"
    "           the date of the first cycle; by default the date at which the log was last\n"
    "           written (the log's lines carry the time of day only).\n"
    "  --config FILE\n"
    "           the program's configuration file with the run's correction speeds; by\n"
    "           default astrivel.cfg beside the log (the program writes both in its current\n"
    "           directory). Without one the log carries no rates, and that is said.\n";

const char* const PLOT_HELP =
    "Usage: astrivel-guidelog plot TRACKLOG.TXT -o OUT.png [--scale ...]\n"
    "\n"
    "Draws the run into a PNG picture: the X (RA) and Y (Dec) errors in arcseconds (the log's\n"
    "XEr and YEr, or the pixel errors at the --scale given) against the time since the first\n"
    "cycle, the cycles without a star marked by pale red lines, and below them the relay\n"
    "pulses in seconds, drawn up for the correction of a positive error (W, S) and down for a\n"
    "negative one (E, N). The title holds the RMS errors about the lock position in\n"
    "arcseconds and pixels, the counts of cycles, the length of the run and the RMS about the\n"
    "mean error in arcseconds (as guide-log viewers give it; see stats --help).\n"
    "\n"
    "  -o, --output OUT.png\n"
    "           the picture to write.\n";

struct Options {
    std::string command;
    std::string log_path;
    std::string out_path;
    std::optional<GuideScale> scale;
    std::optional<CivilDate> date;
    std::string config_path;
    bool help = false;
    bool version = false;
};

void fail_usage(const std::string& message) { usage_error(stderr, "astrivel-guidelog", message); }

bool parse_positive(std::string_view text, double& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value) &&
           value > 0.0;
}

bool parse_scale(std::string_view text, GuideScale& scale) {
    const size_t comma = text.find(',');
    double x = 0.0;
    if (!parse_positive(text.substr(0, comma), x)) {
        return false;
    }
    scale = scale_of_pixel(x);
    return comma == std::string_view::npos ||
           parse_positive(text.substr(comma + 1), scale.y_arcsec_per_line);
}

bool parse_date(std::string_view text, CivilDate& date) {
    using namespace std::chrono;
    int y = 0;
    unsigned m = 0, d = 0;
    char tail = 0;
    if (std::sscanf(std::string(text).c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3) {
        return false;
    }
    if (!year_month_day{year{y}, month{m}, day{d}}.ok()) {
        return false;
    }
    date = {y, static_cast<int>(m), static_cast<int>(d)};
    return true;
}

enum GuidelogOption {
    HELP_OPTION,
    VERSION_OPTION,
    OUTPUT_OPTION,
    SCALE_OPTION,
    DATE_OPTION,
    CONFIG_OPTION
};

constexpr CommandOption OPTIONS[] = {
    {.name = "--help", .short_name = 'h'},
    {.name = "--version"},
    {.name = "--output", .short_name = 'o', .value = "OUT"},
    {.name = "--scale", .value = "ARCSEC_PER_PIXEL[,ARCSEC_PER_LINE]"},
    {.name = "--date", .value = "YYYY-MM-DD"},
    {.name = "--config", .value = "FILE"},
};

bool is_command(const std::string& name) {
    return name == "phd2" || name == "stats" || name == "plot";
}

// The option given, for the command given; false (after saying why) when it cannot be taken.
bool take_option(const OptionGiven& given, Options& o) {
    const bool taken_by_command =
        given.option == SCALE_OPTION || (given.option == OUTPUT_OPTION && o.command != "stats") ||
        ((given.option == DATE_OPTION || given.option == CONFIG_OPTION) && o.command == "phd2");
    if (!taken_by_command) {
        fail_usage(o.command + " takes no option '" + given.as_written + "'");
        return false;
    }
    if (given.option == OUTPUT_OPTION || given.option == CONFIG_OPTION) {
        if (given.value.empty()) {
            fail_usage(bad_value(given, "a file"));
            return false;
        }
        (given.option == OUTPUT_OPTION ? o.out_path : o.config_path) = given.value;
        return true;
    }
    if (given.option == SCALE_OPTION) {
        GuideScale scale;
        if (!parse_scale(given.value, scale)) {
            fail_usage(bad_value(given, "a positive number of arcseconds per pixel, optionally "
                                        "a comma and the arcseconds per line"));
            return false;
        }
        o.scale = scale;
        return true;
    }
    CivilDate date;
    if (!parse_date(given.value, date)) {
        fail_usage(bad_value(given, "a date as YYYY-MM-DD"));
        return false;
    }
    o.date = date;
    return true;
}

// Returns false (after saying why) for a wrong command line.
bool parse_options(int argc, char** argv, Options& o) {
    const CommandArguments arguments = read_command_arguments(argc, argv, OPTIONS);
    if (!arguments.error.empty()) {
        fail_usage(arguments.error);
        return false;
    }
    if (!arguments.operands.empty()) {
        o.command = arguments.operands[0];
    }
    // Help (of the command given, else of the tool) and version answer whatever else is on
    // the line.
    o.help = option_given(arguments, HELP_OPTION);
    o.version = !o.help && option_given(arguments, VERSION_OPTION);
    if (o.help || o.version) {
        return true;
    }
    if (o.command.empty()) {
        fail_usage("no command given");
        return false;
    }
    if (!is_command(o.command)) {
        fail_usage("unknown command '" + o.command + "' (phd2, stats or plot)");
        return false;
    }
    if (arguments.operands.size() > 2) {
        fail_usage("unexpected argument '" + arguments.operands[2] + "' (one tracking log)");
        return false;
    }
    for (const OptionGiven& given : arguments.options) {
        if (!take_option(given, o)) {
            return false;
        }
    }
    if (arguments.operands.size() < 2) {
        fail_usage("no tracking log given");
        return false;
    }
    o.log_path = arguments.operands[1];
    if (o.command == "plot" && o.out_path.empty()) {
        fail_usage("plot needs -o OUT.png");
        return false;
    }
    return true;
}

void show_help(const Options& o) {
    if (o.command == "stats") {
        std::fputs(STATS_HELP, stdout);
        std::fputs(UNITS_HELP, stdout);
        std::fputs("\n", stdout);
        std::fputs(SCALE_HELP, stdout);
    } else if (o.command == "phd2") {
        std::fputs(PHD2_HELP, stdout);
        std::fputs(SCALE_HELP, stdout);
        std::fputs("\n", stdout);
        std::fputs(UNITS_HELP, stdout);
    } else if (o.command == "plot") {
        std::fputs(PLOT_HELP, stdout);
        std::fputs(SCALE_HELP, stdout);
    } else {
        std::fputs(OVERVIEW, stdout);
    }
}

// The log read and analysed, or the exit status when that failed.
struct LoadedRun {
    int failure = EXIT_DONE;
    GuideRun run;
};

LoadedRun load_run(const Options& o) {
    LoadedRun loaded;
    std::string text;
    const int error = plat_read_file(o.log_path, LOG_MAX_BYTES, text);
    if (error != 0) {
        std::fprintf(stderr, "astrivel-guidelog: cannot read %s: %s\n", o.log_path.c_str(),
                     plat_error_text(error).c_str());
        loaded.failure = EXIT_FAILED;
        return loaded;
    }
    const TrackLogRead log = read_track_log(text);
    if (!log.is_track_log) {
        std::fprintf(stderr,
                     "astrivel-guidelog: %s is not a tracking log: its first line is not the "
                     "header \"System Time<tab>Bright<tab>XPos...\"\n",
                     o.log_path.c_str());
        loaded.failure = EXIT_USAGE;
        return loaded;
    }
    const std::string skipped = describe_skipped(log);
    if (!skipped.empty()) {
        std::fprintf(stderr, "astrivel-guidelog: %s: skipped %s\n", o.log_path.c_str(),
                     skipped.c_str());
    }
    loaded.run = analyse_run(log.lines, o.scale ? &*o.scale : nullptr);
    const LockFit& lock = loaded.run.lock;
    if (lock.found) {
        const double tolerance = 0.02 + 0.01 * lock.scale.y_arcsec_per_line;
        if (lock.worst_misfit_arcsec > tolerance) {
            std::fprintf(stderr,
                         "astrivel-guidelog: warning: the errors of %s do not all follow one lock "
                         "position (worst by %.2f\"); the pixel figures are approximate\n",
                         o.log_path.c_str(), lock.worst_misfit_arcsec);
        }
        if (o.scale && lock.from_log &&
            std::fabs(lock.log_scale.x_arcsec_per_pixel / o.scale->x_arcsec_per_pixel - 1.0) >
                SCALE_DISAGREEMENT) {
            std::fprintf(stderr,
                         "astrivel-guidelog: warning: the log's errors imply %.3f\"/pixel, not "
                         "the %.3f given\n",
                         lock.log_scale.x_arcsec_per_pixel, o.scale->x_arcsec_per_pixel);
        }
    }
    return loaded;
}

bool has_star(const GuideRun& run) {
    for (const TrackLogLine& line : run.lines) {
        if (star_found(line)) {
            return true;
        }
    }
    return false;
}

int no_scale(const Options& o) {
    std::fprintf(stderr,
                 "astrivel-guidelog: %s: the star hardly moved, so the log does not give the "
                 "image scale; give it with --scale\n",
                 o.log_path.c_str());
    return EXIT_FAILED;
}

void print_row(const char* name, const AxisFigures& f, const char* unit) {
    std::printf("%-14s %8.3f %8.3f %8.3f  %s\n", name, f.x, f.y, f.total, unit);
}

int run_stats_command(const Options& o, const GuideRun& run) {
    const GuideStats s = run_stats(run);
    std::printf("%s: %d cycles over %.0f s, %d without a star\n", o.log_path.c_str(), s.cycles,
                s.duration_seconds, s.lost);
    if (s.cycles == s.lost) {
        std::printf("no cycle with a star: no errors to measure\n");
        return EXIT_DONE;
    }
    std::printf("%-14s %8s %8s %8s\n", "", "X", "Y", "total");
    print_row("RMS about lock", s.rms_arcsec, "arcseconds");
    print_row("RMS about mean", s.rms_about_mean_arcsec,
              "arcseconds (the RMS of guide-log viewers)");
    print_row("mean", s.mean_arcsec, "arcseconds (the offset from the lock)");
    print_row("peak", s.peak_arcsec, "arcseconds");
    if (!s.pixels_known) {
        std::printf("pixels: unknown, the star hardly moved so the log does not give the image "
                    "scale; give it with --scale\n");
        return EXIT_DONE;
    }
    const char* const pixels = "pixels (X pixels, Y lines, total pixel widths)";
    print_row("RMS about lock", s.rms_pixels, pixels);
    print_row("RMS about mean", s.rms_about_mean_pixels, pixels);
    print_row("mean", s.mean_pixels, pixels);
    print_row("peak", s.peak_pixels, pixels);
    const LockFit& lock = run.lock;
    std::printf("lock position: pixel %d, line %d (0-based); image scale %.3f\"/pixel, "
                "%.3f\"/line (%s)\n",
                lock.lock_x, lock.lock_y, lock.scale.x_arcsec_per_pixel,
                lock.scale.y_arcsec_per_line, lock.from_log && !o.scale ? "from the log" : "given");
    return EXIT_DONE;
}

CivilDate date_written(const std::string& path, long& seconds_of_day) {
    CivilDate date;
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    const std::time_t t =
        error ? std::time(nullptr)
              : std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    std::tm local = {};
    localtime_r(&t, &local);
    date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    seconds_of_day = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    return date;
}

bool write_output(const std::string& path, const std::string& text) {
    if (path.empty()) {
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
               std::fflush(stdout) == 0;
    }
    const int error = plat_replace_file(path, text.data(), text.size());
    if (error != 0) {
        std::fprintf(stderr, "astrivel-guidelog: cannot write %s: %s\n", path.c_str(),
                     plat_error_text(error).c_str());
        return false;
    }
    return true;
}

// The guide rates of the correction speeds in the configuration file, or none (and why, on
// standard error) when it cannot be read.
std::optional<GuideRates> rates_of_config(const Options& o) {
    const std::string path =
        !o.config_path.empty()
            ? o.config_path
            : (std::filesystem::path(o.log_path).parent_path() / CONFIG_FILE_NAME).string();
    std::string text;
    const int error = plat_read_file(path, CONFIG_FILE_MAX_BYTES, text);
    if (error == 0 && parse_config(text)) {
        return guide_rates_of_speeds(settings);
    }
    const std::string why =
        error != 0 ? plat_error_text(error) : "not a configuration file of the program";
    std::fprintf(stderr,
                 "astrivel-guidelog: %s: %s; the guide log carries no guide rates (give the "
                 "run's configuration file with --config)\n",
                 path.c_str(), why.c_str());
    return std::nullopt;
}

int run_phd2_command(const Options& o, const GuideRun& run) {
    if (!run.lock.found && has_star(run)) {
        return no_scale(o);
    }
    long written_seconds = 0;
    const CivilDate written = date_written(o.log_path, written_seconds);
    const CivilDate first = o.date ? *o.date : first_line_date(written, written_seconds, run);
    const std::optional<GuideRates> rates = rates_of_config(o);
    return write_output(o.out_path, phd2_guide_log(run, first, rates ? &*rates : nullptr))
               ? EXIT_DONE
               : EXIT_FAILED;
}

int run_plot_command(const Options& o, const GuideRun& run) {
    ScreenPicture picture;
    const std::string name = std::filesystem::path(o.log_path).filename().string();
    plot_run(run, run_stats(run), name, picture);
    return write_picture_png(o.out_path, picture) ? EXIT_DONE : EXIT_FAILED;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse_options(argc, argv, o)) {
        return EXIT_USAGE;
    }
    if (o.help) {
        show_help(o);
        return EXIT_DONE;
    }
    if (o.version) {
        std::printf("astrivel-guidelog %s\n", ASTRIVEL_VERSION);
        return EXIT_DONE;
    }
    const LoadedRun loaded = load_run(o);
    if (loaded.failure != EXIT_DONE) {
        return loaded.failure;
    }
    if (o.command == "stats") {
        return run_stats_command(o, loaded.run);
    }
    if (o.command == "phd2") {
        return run_phd2_command(o, loaded.run);
    }
    return run_plot_command(o, loaded.run);
}
