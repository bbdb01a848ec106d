/*
 * Turns the command line into a SimOptions and writes the help text, both from the same two
 * tables: one of options that take a value, one of flags. parse_options goes over the arguments
 * once to check their form and collect pointers to table rows, and writes to the options after the
 * whole line has been read, so an unknown name or a missing value leaves them untouched. Help and
 * version are answered between these two steps. help_text walks the tables in order and lays the
 * rows out with the wrapping helpers, so a new row appears in the help by itself.
 */
#include "sim/options.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <vector>

namespace kv9sim {

namespace {

// Reads the whole text as a real number within [lo, hi]. On failure out keeps its old value.
bool parse_double(const char* text, double lo, double hi, double& out) {
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a value left from an
    // earlier call would look like a failure.
    errno = 0;
    double v = std::strtod(text, &end);
    // end == text means no number was found, and *end not 0 means something follows it, as in
    // "3x". The range test is written as a negation so that "nan", which strtod accepts, fails it:
    // comparisons with NaN are false.
    if (errno || end == text || *end || !(v >= lo && v <= hi))
        return false;
    out = v;
    return true;
}

// The whole-number counterpart of parse_double, with the same handling of errno, trailing text and
// out.
bool parse_integer(const char* text, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    errno = 0;
    // The base is fixed at 10, so "010" is ten, and "0x10" is refused because reading stops at the
    // x.
    long long v = std::strtoll(text, &end, 10);
    if (errno || end == text || *end || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// One option with a value: its name, the text of its value for the help, and how it is taken.
struct ValueOption {
    const char* name;
    const char* value;
    const char* help;
    // Returns false when the text is not acceptable; parse_options then makes the error message
    // from the row.
    std::function<bool(const char*, SimOptions&)> take;
};

// Builds the take function of a row that stores a real number. The field is given as a function
// from a SimOptions to a reference, not as an address, because the table is built once and must
// work on whatever SimOptions is passed in later.
std::function<bool(const char*, SimOptions&)> real_into(double lo, double hi,
                                                        std::function<double&(SimOptions&)> field) {
    // Captures by copy, since the lambda outlives this call inside the table.
    return [=](const char* t, SimOptions& o) { return parse_double(t, lo, hi, field(o)); };
}

// Like real_into, for fields of type int. Fields of another integer type cannot bind to int& and
// have their own lambdas in the table.
std::function<bool(const char*, SimOptions&)> int_into(long long lo, long long hi,
                                                       std::function<int&(SimOptions&)> field) {
    return [=](const char* t, SimOptions& o) {
        long long v = 0;
        if (!parse_integer(t, lo, hi, v))
            return false;
        // The value survives the cast as long as lo and hi fit an int, as they do in the rows that
        // use this.
        field(o) = int(v);
        return true;
    };
}

std::function<bool(const char*, SimOptions&)>
text_into(std::function<std::string&(SimOptions&)> field) {
    return [=](const char* t, SimOptions& o) {
        // The text is stored before it is judged, so an empty value, as in "--frames=", is refused
        // but has already replaced the field.
        field(o) = t;
        return *t != 0;
    };
}

// The rows are built on the first call and stay in place for the rest of the run. parse_options
// relies on this when it keeps pointers to them; a table returned by value would leave those
// pointers dangling.
const std::vector<ValueOption>& value_options() {
    // The defaults quoted in the help are plain text. The real ones are the initial values of
    // SimOptions and the structs inside it, so the two have to be changed together.
    static const std::vector<ValueOption> table = {
        {"--link", "PATH", "make PATH a symbolic link to the pseudo-terminal's slave (required)",
         text_into([](SimOptions& o) -> std::string& { return o.link_path; })},
        {"--seed", "N", "seed of the sky, the noise and the faults (default 1)",
         [](const char* t, SimOptions& o) {
             long long v = 0;
             // The upper bound of 2 to the 62 lies inside long long and negative numbers are
             // refused, so the cast to uint64_t keeps the value.
             if (!parse_integer(t, 0, (1LL << 62), v))
                 return false;
             o.seed = uint64_t(v);
             return true;
         }},
        {"--rate", "CODE",
         "the camera's rate at power-on: 1 57600, 2 19200, 3 9600, 4 1200 (default 3)",
         int_into(1, 4, [](SimOptions& o) -> int& { return o.rate_code; })},
        {"--adapter-latency", "MS",
         "put a USB serial adapter with a latency timer of MS milliseconds (1-255; FTDI's "
         "default is 16) between the camera and the program: the camera's bytes are held until "
         "62 have gathered or the timer runs out, which counts from the adapter's last packet "
         "and, while the line is quiet, runs out every MS milliseconds (default 0: no adapter)",
         int_into(0, 255, [](SimOptions& o) -> int& { return o.adapter_latency_ms; })},
        {"--frames", "DIR", "write each frame delivered as DIR/frame-NNNN.raw (NNNN from 0001)",
         text_into([](SimOptions& o) -> std::string& { return o.frames_dir; })},
        {"--relay-log", "FILE", "log every relay closure: relay, start (s), length (ms)",
         text_into([](SimOptions& o) -> std::string& { return o.relay_log; })},
        {"--pointing-log", "FILE", "log the mount's true pointing over time",
         text_into([](SimOptions& o) -> std::string& { return o.pointing_log; })},
        {"--request-log", "FILE",
         "log every byte the program sends, a request a line, without times",
         text_into([](SimOptions& o) -> std::string& { return o.request_log; })},
        {"--pointing-interval", "MS",
         "also log the pointing every MS milliseconds (default 0: only at events)",
         [](const char* t, SimOptions& o) {
             long long v = 0;
             // The longest interval is 3600000 ms, one hour; 0 is accepted and leaves the regular
             // samples off.
             if (!parse_integer(t, 0, 3600000, v))
                 return false;
             o.pointing_interval_ms = v;
             return true;
         }},
        {"--fault-noise", "P", "probability per reply of 1-3 stray bytes before it",
         real_into(0, 1, [](SimOptions& o) -> double& { return o.faults.noise; })},
        {"--fault-checksum", "P",
         "probability per reply of a wrong checksum (a NAK for an acknowledge)",
         real_into(0, 1, [](SimOptions& o) -> double& { return o.faults.checksum; })},
        {"--fault-data", "P",
         "probability per reply of a damaged data byte (the checksum then fails)",
         real_into(0, 1, [](SimOptions& o) -> double& { return o.faults.data; })},
        {"--fault-drop", "P", "probability per reply of one byte lost",
         real_into(0, 1, [](SimOptions& o) -> double& { return o.faults.drop; })},
        {"--fault-silence", "P", "probability per reply of no reply at all",
         real_into(0, 1, [](SimOptions& o) -> double& { return o.faults.silence; })},
        {"--stars", "N",
         "number of stars, the first a bright guide star near the centre (default 6)",
         int_into(0, 200, [](SimOptions& o) -> int& { return o.sky.star_count; })},
        {"--star-flux", "ADU/S", "total flux of the guide star (default 1500)",
         real_into(0, 1e7, [](SimOptions& o) -> double& { return o.sky.guide_star_adu_per_s; })},
        {"--sky", "ADU/S", "sky background (default 3)",
         real_into(0, 1e5, [](SimOptions& o) -> double& { return o.sky.sky_adu_per_s; })},
        {"--bias", "ADU", "bias level (default 6)",
         real_into(0, 255, [](SimOptions& o) -> double& { return o.sky.bias_adu; })},
        {"--read-noise", "ADU", "read noise, rms (default 1.2)",
         real_into(0, 100, [](SimOptions& o) -> double& { return o.sky.read_noise_adu; })},
        {"--dark-current", "ADU/S", "dark current (default 0.3)",
         real_into(0, 1e5, [](SimOptions& o) -> double& { return o.sky.dark_adu_per_s; })},
        {"--hot-pixels", "N", "number of hot pixels (default 12)",
         int_into(0, 10000, [](SimOptions& o) -> int& { return o.sky.hot_pixel_count; })},
        {"--seeing", "ARCSEC", "seeing, full width at half maximum (default 3)",
         real_into(0.01, 100, [](SimOptions& o) -> double& { return o.sky.seeing_arcsec; })},
        {"--scale", "ARCSEC", "image scale across a pixel (default 1; a line is 16/13.75 as tall)",
         real_into(0.01, 100, [](SimOptions& o) -> double& { return o.sky.arcsec_per_pixel; })},
        {"--drift-x", "ARCSEC/S", "mount drift along the lines (default 0.05)",
         real_into(-1000, 1000,
                   [](SimOptions& o) -> double& { return o.mount.drift_x_arcsec_per_s; })},
        {"--drift-y", "ARCSEC/S", "mount drift down the lines (default -0.03)",
         real_into(-1000, 1000,
                   [](SimOptions& o) -> double& { return o.mount.drift_y_arcsec_per_s; })},
        {"--periodic-error", "ARCSEC", "amplitude of the drive's periodic error on x (default 6)",
         real_into(0, 10000,
                   [](SimOptions& o) -> double& { return o.mount.periodic_error_arcsec; })},
        {"--periodic-period", "S", "period of the periodic error (default 480)",
         real_into(0, 1e6, [](SimOptions& o) -> double& { return o.mount.periodic_period_s; })},
        {"--jitter", "ARCSEC", "seeing jitter of the pointing, rms per axis (default 0.4)",
         real_into(0, 1000, [](SimOptions& o) -> double& { return o.mount.jitter_arcsec; })},
        {"--guide-rate", "ARCSEC/S", "how fast a closed relay moves the pointing (default 1)",
         real_into(0, 10000,
                   [](SimOptions& o) -> double& { return o.mount.guide_rate_arcsec_per_s; })},
    };
    return table;
}

// An option without a value; help and version have no set and end the run instead.
struct FlagOption {
    const char* name;
    const char* help;
    // A plain function pointer is enough because the setters capture nothing. It is null for help
    // and version, so it must be tested before it is called.
    void (*set)(SimOptions&);
    // 0 means the flag has no one-letter form.
    char short_name = 0;
};

// Kept for the whole run like value_options, and for the same reason. A flag added with a null set
// would be accepted and then do nothing unless parse_options knows its name.
const std::vector<FlagOption>& flag_options() {
    static const std::vector<FlagOption> table = {
        {"--no-wire-timing", "answer at once instead of taking 11 bit times per byte",
         [](SimOptions& o) { o.wire_timing = false; }},
        {"--camera-off", "never answer (the pseudo-terminal is there, the camera is not)",
         [](SimOptions& o) { o.faults.camera_off = true; }},
        {"--reverse-x", "X+ moves the pointing towards -x and X- towards +x",
         [](SimOptions& o) { o.mount.reverse_x = true; }},
        {"--reverse-y", "Y+ moves the pointing towards -y and Y- towards +y",
         [](SimOptions& o) { o.mount.reverse_y = true; }},
        {"--trace", "describe every request and reply on standard error",
         [](SimOptions& o) { o.trace = true; }},
        {"--help", "show this text and exit", nullptr, 'h'},
        {"--version", "show the version and exit", nullptr},
    };
    return table;
}

} // namespace

namespace {

// A value option as given: its row and its text, applied once the whole line is read.
struct ValueGiven {
    const ValueOption* option;
    // The option's name without any "=value" part, for the error message.
    std::string name_as_written;
    std::string value;
};

} // namespace

// Works in two passes. The first checks the form of the line and fills flags and values; the
// second applies them. An error in the first leaves options as it was, while a bad value in the
// second leaves the flags and the values before it applied.
ParseResult parse_options(int argc, char** argv, SimOptions& options, std::string& message) {
    bool help = false;
    bool version = false;
    bool operands_only = false;
    std::vector<const FlagOption*> flags;
    std::vector<ValueGiven> values;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // There are no operands, so an argument that is not an option is an error: a word, an
        // empty argument, a lone "-", or whatever follows "--". A "--" at the end of the line is
        // harmless.
        if (operands_only || arg.size() < 2 || arg[0] != '-') {
            message = "unexpected argument '" + arg + "'";
            return ParseResult::Error;
        }
        if (arg == "--") {
            operands_only = true;
            continue;
        }
        std::string value;
        const auto eq = arg.find('=');
        // Only long options can carry their value after '='. The first '=' splits, so "--link=a=b"
        // gives the value "a=b"; "-h=1" is left whole and ends as an unknown option.
        const bool has_inline = arg.rfind("--", 0) == 0 && eq != std::string::npos;
        if (has_inline) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        const FlagOption* flag = nullptr;
        for (const FlagOption& f : flag_options()) {
            // The short form is compared as a whole argument, so one-letter options cannot be run
            // together.
            if (arg == f.name || (f.short_name != 0 && arg == std::string("-") + f.short_name))
                flag = &f;
        }
        if (flag != nullptr) {
            if (has_inline) {
                message = "option '" + arg + "' takes no value";
                return ParseResult::Error;
            }
            const std::string name = flag->name;
            // Help and version are noted here instead of returned at once. A malformed argument
            // further along the line therefore still gives Error, whereas a bad value does not, as
            // values have not been looked at yet.
            help = help || name == "--help";
            version = version || name == "--version";
            if (flag->set != nullptr)
                flags.push_back(flag);
            continue;
        }
        const ValueOption* option = nullptr;
        for (const ValueOption& v : value_options()) {
            if (arg == v.name)
                option = &v;
        }
        if (option == nullptr) {
            message = "unknown option '" + arg + "'";
            return ParseResult::Error;
        }
        if (!has_inline) {
            if (i + 1 >= argc) {
                message = "option '" + arg + "' needs a value (" + option->value + ")";
                return ParseResult::Error;
            }
            // The next argument is taken whatever it looks like. This lets "--drift-y -0.03" work,
            // and it also means that "--link --trace" makes "--trace" the path.
            value = argv[++i];
        }
        values.push_back({option, arg, value});
    }
    // Help and version answer whatever else is on the line.
    if (help)
        return ParseResult::Help;
    // Tested after help, so help wins when both are given.
    if (version)
        return ParseResult::Version;
    // Flags go first, but the order between the two loops does not matter, because no flag writes
    // a field that a value option writes.
    for (const FlagOption* f : flags)
        f->set(options);
    // Values are applied in the order given, so when an option is repeated the last one stands;
    // the earlier ones must still be valid.
    for (const ValueGiven& v : values) {
        if (!v.option->take(v.value.c_str(), options)) {
            message = "bad value for " + v.name_as_written + ": '" + v.value + "' (" +
                      v.option->value + ")";
            return ParseResult::Error;
        }
    }
    // Tested last, so a bad value is reported ahead of a missing link. Help and version have
    // returned by now and need no link.
    if (options.link_path.empty()) {
        message = "--link PATH is required";
        return ParseResult::Error;
    }
    return ParseResult::Run;
}

namespace {

constexpr size_t HELP_WIDTH = 79;
// The column, counted from 0, where the descriptions start; names are padded or broken to reach
// it.
constexpr size_t HELP_COLUMN = 28;

// Appends text word-wrapped to HELP_WIDTH columns, continuation lines indented by `indent`;
// the first line continues at `column`.
void append_wrapped(std::string& out, const std::string& text, size_t column, size_t indent) {
    // Here column counts the characters already on the current line, including those the caller
    // wrote before this call.
    size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(pos, end - pos);
        // The 1 is the space before the word. At column 70 a word of 8 letters ends at 79 and
        // stays; one of 9 moves to the next line. The first word is placed without this test, so
        // the caller must leave room for it.
        if (!first && column + 1 + word.size() > HELP_WIDTH) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        first = false;
        // Steps over the space. After the last word this lies beyond the end of the text, which
        // ends the loop.
        pos = end + 1;
    }
    // The line is ended here even for an empty text, so callers add a newline only when they want
    // a blank line.
    out += "\n";
}

// Text from the left margin, followed by a blank line.
void append_paragraph(std::string& out, const std::string& text) {
    append_wrapped(out, text, 0, 0);
    out += "\n";
}

// The name (and value) in a column, the help wrapped beside it.
void append_item(std::string& out, std::string left, const std::string& help) {
    left = "  " + left;
    // The 1 keeps at least one space between the name and its description. With its indent, a name
    // of 27 characters still shares the line; one of 28 gets a line of its own and the description
    // starts below it.
    if (left.size() + 1 > HELP_COLUMN)
        left += "\n" + std::string(HELP_COLUMN, ' ');
    else
        left.resize(HELP_COLUMN, ' ');
    out += left;
    append_wrapped(out, help, HELP_COLUMN, HELP_COLUMN);
}

} // namespace

// The usage line and paragraphs are written out here, whereas the option list comes from the
// tables. A change in the camera's behaviour has to be carried into the paragraphs by hand.
std::string help_text() {
    std::string t = "Usage: kv9sim --link PATH [OPTION]...\n\n";
    append_paragraph(
        t, "The KV-9 camera, simulated on a pseudo-terminal. PATH becomes a symbolic link to the "
           "terminal's slave; point the program at it (ASTRIVEL_COM1=PATH). \"kv9sim: ready "
           "PATH\" is printed on standard error once the camera answers. It runs until SIGTERM "
           "or SIGINT, then removes PATH and exits 0.");
    append_paragraph(
        t, "The camera answers every register of the link (control word and status, exposure "
           "time, readout window, A/D window, ping, link rate, peak search and its result, "
           "relays, lost-star alarm and cancel) and the line requests, in the compressed line "
           "format (raw when that is not shorter). Exposures take their time; full frames, "
           "half-height frames (the top 83 lines), low-resolution frames (96 x 83, binned 2 x "
           "2), readout windows and the camera-side dark frame and dark subtraction work as on "
           "the camera. Each byte takes 11 bit times at the rate the program set on the line; "
           "when that rate differs from the camera's the bytes arrive garbled, and a rate change "
           "takes effect once its acknowledge is sent.");
    append_paragraph(
        t, "The sky has a few stars blurred by the seeing over a sky background, with bias, read "
           "and shot noise, dark current growing with the exposure, hot pixels, saturation at "
           "255 and blooming unless the anti-blooming gate is on. The mount drifts, has a "
           "periodic error and a seeing jitter; a closed relay moves the pointing at the guide "
           "rate (X+ and X- along the lines, Y+ down and Y- up the frame). The same --seed gives "
           "the same sky, noise and faults.");
    t += "Options (a value follows its option as the next argument or after '=':\n"
         "--seed 7 or --seed=7):\n";
    for (const ValueOption& v : value_options())
        append_item(t, std::string(v.name) + " " + v.value, v.help);
    // A flag with a short form is shown with it in front, as in "-h, --help"; the others show the
    // long name alone.
    for (const FlagOption& f : flag_options())
        append_item(t, (f.short_name ? std::string("-") + f.short_name + ", " : "") + f.name,
                    f.help);
    t += "\nFiles:\n";
    // The output files use the same two-column layout as the options, with the kind of file in
    // place of the name.
    append_item(t, "frame-NNNN.raw",
                "165 lines of 192 bytes: for each sensor line, the pixels the camera sends for "
                "it (after dark subtraction, the low-resolution step and the readout window) "
                "from byte 0 of the line, the rest 0. Written when the first line of a new frame "
                "(or of a new window) is requested.");
    append_item(t, "relay log",
                "a header line, then one tab-separated line per closure, written when it "
                "opens: relay (X+, X-, Y+, Y-, or LOST for the lost-star alarm), start_s, "
                "length_ms.");
    append_item(t, "pointing log",
                "a header line, then tab-separated lines: time_s, event, x_arcsec, y_arcsec, "
                "x_pixels, y_lines. The event is exposure (the mean over an exposure, at its "
                "end), relay-close, relay-open or sample. The pointing is the offset of the "
                "star field on the sensor.");
    append_item(t, "request log",
                "the bytes the program sent, in hex: one line per request, with any bytes "
                "before it that make no request, and a line rate N where the program's line "
                "rate changes. It holds no times, so that two runs of one session compare.");
    t += "\n";
    append_paragraph(t, "Times are seconds since the simulator started.");
    append_paragraph(t, "Exit status: 0 after SIGTERM or SIGINT; 1 when the pseudo-terminal, "
                        "its link or a log cannot be made; 2 for a wrong command line (an "
                        "unknown option, a missing or bad value, an argument), as in every "
                        "ASTRIVEL tool.");
    return t;
}

} // namespace kv9sim
