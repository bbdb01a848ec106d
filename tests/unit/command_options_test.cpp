// The one reader of command lines that the program, its tools and the INDI driver share.
#include "core/command_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum { HELP, FORMAT, OUTPUT, VERBOSE };

constexpr CommandOption TABLE[] = {
    {.name = "--help", .short_name = 'h'},
    {.name = "--format", .value = "fits or png"},
    {.name = "--output", .short_name = 'o', .value = "PATH"},
    {.name = "--verbose", .short_name = 'v'},
};

// The options read, as "row=value" (as written), and the operands, or the error.
std::string read(std::vector<std::string> args) {
    args.insert(args.begin(), "tool");
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    const CommandArguments r =
        read_command_arguments(static_cast<int>(argv.size()), argv.data(), TABLE);
    if (!r.error.empty()) {
        return "error: " + r.error;
    }
    std::string text;
    for (const OptionGiven& given : r.options) {
        text += std::to_string(given.option) + "=" + given.value + "(" + given.as_written + ") ";
    }
    for (const std::string& operand : r.operands) {
        text += "[" + operand + "] ";
    }
    return text;
}

TEST(CommandOptions, ReadsEveryFormOfTheConvention) {
    struct Case {
        const char* rule;
        std::vector<std::string> args;
        const char* read;
    };
    const Case cases[] = {
        {"nothing", {}, ""},
        {"value after equals", {"--format=png"}, "1=png(--format) "},
        {"value as the next argument", {"--format", "png"}, "1=png(--format) "},
        {"an empty value after equals", {"--output="}, "2=(--output) "},
        {"the next argument whatever it looks like", {"--output", "-x"}, "2=-x(--output) "},
        {"short with the next argument", {"-o", "a.fits"}, "2=a.fits(-o) "},
        {"short with the value joined", {"-oa.fits"}, "2=a.fits(-o) "},
        {"short flags together", {"-vvh"}, "3=(-v) 3=(-v) 0=(-h) "},
        {"flags, then a short option's value", {"-vo", "x"}, "3=(-v) 2=x(-o) "},
        {"options between and after operands",
         {"a", "--verbose", "b", "-o", "c", "d"},
         "3=(--verbose) 2=c(-o) [a] [b] [d] "},
        {"the order given is kept",
         {"--format=png", "--format=fits"},
         "1=png(--format) 1=fits(--format) "},
        {"-- ends the options", {"--", "-v", "--help"}, "[-v] [--help] "},
        {"a lone - is an operand", {"-", "--verbose"}, "3=(--verbose) [-] "},
        {"an empty argument is an operand", {""}, "[] "},
        {"no abbreviations", {"--form=png"}, "error: unknown option '--form'"},
        {"unknown long", {"--frob"}, "error: unknown option '--frob'"},
        {"unknown long with a value", {"--frob=3"}, "error: unknown option '--frob'"},
        {"unknown short in a group", {"-vx"}, "error: unknown option '-x'"},
        {"long value missing",
         {"a", "--format"},
         "error: option '--format' needs a value (fits or png)"},
        {"short value missing", {"-vo"}, "error: option '-o' needs a value (PATH)"},
        {"a value for a flag", {"--verbose=2"}, "error: option '--verbose' takes no value"},
        {"the first error is the one named",
         {"--frob", "--format"},
         "error: unknown option '--frob'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.args), c.read) << c.rule;
    }
}

TEST(CommandOptions, AUsageErrorNamesTheProgramAndItsHelp) {
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    const OptionGiven given{.option = FORMAT, .value = "jpg", .as_written = "--format"};
    EXPECT_EQ(usage_error(err, "tool", bad_value(given, "fits or png")), USAGE_EXIT_STATUS);
    EXPECT_EQ(USAGE_EXIT_STATUS, 2);
    std::rewind(err);
    char text[200] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, err);
    std::fclose(err);
    EXPECT_EQ(std::string(text, n),
              "tool: bad value for --format: 'jpg' (fits or png)\nTry 'tool --help'.\n");
}

} // namespace
