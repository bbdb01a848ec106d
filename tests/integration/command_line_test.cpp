// The command lines of the program, the simulator, the two tools and the INDI driver, run as a
// user runs them: one convention in all (-h/--help, --version, --option=value and --option
// value, a usage error that names the argument, with status 2).
#include "tests/integration/program_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs program with arguments in dir, which is also its home, standard input empty; no shell
// between.
ToolRun run_tool(const std::string& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& dir) {
    const std::string out_path = (dir / "stdout").string();
    const std::string err_path = (dir / "stderr").string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(dir.c_str()) != 0 || setenv("HOME", dir.c_str(), 1) != 0) {
            _exit(127);
        }
        std::vector<std::string> words = {program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(out_path), read_text(err_path)};
}

struct Program {
    const char* name;
    const char* path;
};

std::vector<Program> programs() {
    std::vector<Program> list = {{"astrivel", ASTRIVEL_BIN},
                                 {"kv9sim", KV9SIM_BIN},
                                 {"astrivel-export", EXPORT_BIN},
                                 {"astrivel-guidelog", GUIDELOG_BIN}};
#ifdef INDI_DRIVER_BIN
    list.push_back({"indi_kv9_ccd", INDI_DRIVER_BIN});
#endif
    return list;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(CommandLines, EveryProgramKeepsTheOneConvention) {
    struct Case {
        const char* rule;
        std::vector<std::string> args;
        int status;
        const char* out; // what standard output holds (the start of it for help)
        const char* err; // the whole of standard error, after "NAME: "
    };
    const Case cases[] = {
        {"short help", {"-h"}, 0, "Usage: NAME ", ""},
        {"long help", {"--help"}, 0, "Usage: NAME ", ""},
        {"version", {"--version"}, 0, "NAME 1.0\n", ""},
        {"help wins over the rest", {"--version", "--help"}, 0, "Usage: NAME ", ""},
        {"unknown long option", {"--frobnicate"}, 2, "", "unknown option '--frobnicate'"},
        {"unknown long option with a value",
         {"--frobnicate=1"},
         2,
         "",
         "unknown option '--frobnicate'"},
        {"unknown short option", {"-Z"}, 2, "", "unknown option '-Z'"},
        {"an option without a value given one",
         {"--help=yes"},
         2,
         "",
         "option '--help' takes no value"},
        {"a bad option is reported before help",
         {"--frobnicate", "--help"},
         2,
         "",
         "unknown option '--frobnicate'"},
    };
    for (const Program& program : programs()) {
        for (const Case& c : cases) {
            const auto dir = make_run_directory("command_line");
            const ToolRun run = run_tool(program.path, c.args, dir);
            const std::string name = program.name;
            const std::string context = name + ": " + c.rule;
            EXPECT_EQ(run.status, c.status) << context << "\n" << run.err;
            std::string out = c.out;
            if (const size_t at = out.find("NAME"); at != std::string::npos) {
                out.replace(at, 4, name);
            }
            // Answering the command line leaves no file behind, in the home directory either.
            int files = 0;
            for ([[maybe_unused]] const auto& entry :
                 std::filesystem::recursive_directory_iterator(dir)) {
                ++files;
            }
            EXPECT_EQ(files, 2) << context << ": more than its output in " << dir;
            if (c.status == 0) {
                EXPECT_EQ(run.out.substr(0, out.size()), out) << context;
                EXPECT_EQ(run.err, "") << context;
            } else {
                EXPECT_EQ(run.out, "") << context;
                EXPECT_EQ(run.err, name + ": " + c.err + "\nTry '" + name + " --help'.\n")
                    << context;
            }
        }
    }
}

TEST(CommandLines, EachHelpGivesTheStatusOfAWrongCommandLine) {
    for (const Program& program : programs()) {
        const ToolRun run = run_tool(program.path, {"--help"}, make_run_directory("help"));
        EXPECT_TRUE(has(run.out, "Exit status")) << program.name;
        EXPECT_TRUE(has(run.out, "2 for a wrong command line") ||
                    has(run.out, "2 a wrong command line"))
            << program.name;
    }
}

// What each program refuses of its own options and arguments, named.
TEST(CommandLines, BadValuesAndArgumentsAreNamed) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* err;
    };
    const Case cases[] = {
        {ASTRIVEL_BIN, {"extra"}, "astrivel: unexpected argument 'extra'"},
        {KV9SIM_BIN, {"--link"}, "kv9sim: option '--link' needs a value (PATH)"},
        {KV9SIM_BIN, {"--link", "cam", "--rate=7"}, "kv9sim: bad value for --rate: '7' (CODE)"},
        {KV9SIM_BIN, {"--link", "cam", "extra"}, "kv9sim: unexpected argument 'extra'"},
        {EXPORT_BIN, {"--format", "jpg", "M42"}, "astrivel-export: bad value for --format: 'jpg'"},
        {EXPORT_BIN, {"M42", "-o"}, "astrivel-export: option '-o' needs a value (PATH)"},
        {EXPORT_BIN, {"--raw", "M42"}, "astrivel-export: --raw is for PNG files"},
        {EXPORT_BIN, {}, "astrivel-export: no image file given"},
        {GUIDELOG_BIN,
         {"stats", "LOG", "--scale=-1"},
         "astrivel-guidelog: bad value for --scale: '-1'"},
        {GUIDELOG_BIN,
         {"stats", "LOG", "-o", "x"},
         "astrivel-guidelog: stats takes no option '-o'"},
        // An empty value is no value: not standard output, not "no -o given".
        {GUIDELOG_BIN,
         {"phd2", "LOG", "--output="},
         "astrivel-guidelog: bad value for --output: ''"},
        {GUIDELOG_BIN, {"plot", "LOG", "-o", ""}, "astrivel-guidelog: bad value for -o: ''"},
        {EXPORT_BIN, {"M42", "--output="}, "astrivel-export: bad value for --output: ''"},
        {GUIDELOG_BIN, {"convert", "LOG"}, "astrivel-guidelog: unknown command 'convert'"},
        {GUIDELOG_BIN, {"stats", "LOG", "more"}, "astrivel-guidelog: unexpected argument 'more'"},
        {GUIDELOG_BIN,
         {"phd2", "LOG", "--date", "2024-02-30"},
         "astrivel-guidelog: bad value for --date: '2024-02-30'"},
#ifdef INDI_DRIVER_BIN
        {INDI_DRIVER_BIN, {"port"}, "indi_kv9_ccd: unexpected argument 'port'"},
#endif
    };
    for (const Case& c : cases) {
        const ToolRun run = run_tool(c.program, c.args, make_run_directory("refused"));
        EXPECT_EQ(run.status, 2) << c.err << "\n" << run.err;
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
        EXPECT_TRUE(has(run.err, "--help'.\n")) << run.err;
    }
}

// A KV-9 image file: pixels that differ from their neighbours, then the header record.
void write_image_file(const std::filesystem::path& path) {
    std::string bytes(165 * 192, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i % 192) * 7 % 200 + i / 192 % 40);
    }
    char header[193] = {};
    std::snprintf(header, sizeof header, "\x76%-78s%10d%#10.3f%#10.3f%#10.3f", "M42", 200, 8.0,
                  12.0, 1.0);
    bytes.append(header, 192);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// "--option=value" and "--option value" (and a short option's "-o value", "-ovalue") do the
// same, and options may stand after the operands.
TEST(CommandLines, AValueAfterEqualsOrAsTheNextArgumentIsTheSame) {
    struct Case {
        std::vector<std::string> args;
        const char* written;
    };
    const Case cases[] = {
        {{"--format=png", "--output=a.png", "M42"}, "a.png"},
        {{"--format", "png", "--output", "b.png", "M42"}, "b.png"},
        {{"M42", "-o", "c.png", "--format", "png"}, "c.png"},
        {{"-od.png", "--format=png", "--", "M42"}, "d.png"},
    };
    const auto dir = make_run_directory("export_forms");
    write_image_file(dir / "M42");
    std::string first;
    for (const Case& c : cases) {
        const ToolRun run = run_tool(EXPORT_BIN, c.args, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string png = read_text(dir / c.written);
        EXPECT_EQ(png.substr(1, 3), "PNG") << c.written;
        if (first.empty()) {
            first = png;
        }
        EXPECT_EQ(png, first) << c.written;
    }
    const std::string log = std::string(FIXTURE_DIR) + "/tracklog_window3.txt";
    const ToolRun equals = run_tool(GUIDELOG_BIN, {"stats", log, "--scale=1.5"}, dir);
    const ToolRun next = run_tool(GUIDELOG_BIN, {"--scale", "1.5", "stats", log}, dir);
    const ToolRun unscaled = run_tool(GUIDELOG_BIN, {"stats", log}, dir);
    EXPECT_EQ(equals.status, 0) << equals.err;
    EXPECT_EQ(equals.out, next.out);
    EXPECT_NE(equals.out, unscaled.out) << "the scale was not taken";
}

} // namespace
