// The simulator's command line.
#include "sim/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kv9sim::ParseResult;

ParseResult parse(std::vector<std::string> args, kv9sim::SimOptions& o, std::string& message) {
    args.insert(args.begin(), "kv9sim");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return kv9sim::parse_options(int(argv.size()), argv.data(), o, message);
}

TEST(SimOptions, TakesTheAgreedOptions) {
    kv9sim::SimOptions o;
    std::string message;
    ASSERT_EQ(parse({"--link",
                     "/tmp/cam",
                     "--seed",
                     "42",
                     "--rate",
                     "1",
                     "--no-wire-timing",
                     "--frames",
                     "out",
                     "--relay-log=relays.txt",
                     "--pointing-log",
                     "p.txt",
                     "--fault-noise",
                     "0.1",
                     "--fault-checksum",
                     "0.2",
                     "--fault-data",
                     "0.25",
                     "--fault-drop",
                     "0.3",
                     "--fault-silence",
                     "1",
                     "--camera-off",
                     "--drift-x",
                     "-0.5",
                     "--stars",
                     "3"},
                    o, message),
              ParseResult::Run)
        << message;
    EXPECT_EQ(o.link_path, "/tmp/cam");
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.rate_code, 1);
    EXPECT_FALSE(o.wire_timing);
    EXPECT_EQ(o.frames_dir, "out");
    EXPECT_EQ(o.relay_log, "relays.txt");
    EXPECT_EQ(o.pointing_log, "p.txt");
    EXPECT_DOUBLE_EQ(o.faults.noise, 0.1);
    EXPECT_DOUBLE_EQ(o.faults.checksum, 0.2);
    EXPECT_DOUBLE_EQ(o.faults.data, 0.25);
    EXPECT_DOUBLE_EQ(o.faults.drop, 0.3);
    EXPECT_DOUBLE_EQ(o.faults.silence, 1.0);
    EXPECT_TRUE(o.faults.camera_off);
    EXPECT_DOUBLE_EQ(o.mount.drift_x_arcsec_per_s, -0.5);
    EXPECT_EQ(o.sky.star_count, 3);
}

TEST(SimOptions, RejectsWhatItCannotUseNamingIt) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no link", {"--seed", "1"}, "--link PATH is required"},
        {"rate code out of range",
         {"--link", "x", "--rate", "5"},
         "bad value for --rate: '5' (CODE)"},
        {"probability above 1",
         {"--link", "x", "--fault-drop=1.5"},
         "bad value for --fault-drop: '1.5' (P)"},
        {"not a number", {"--link", "x", "--seed", "abc"}, "bad value for --seed: 'abc' (N)"},
        {"missing value", {"--link", "x", "--frames"}, "option '--frames' needs a value (DIR)"},
        {"unknown option", {"--link", "x", "--colour"}, "unknown option '--colour'"},
        {"unknown with a value", {"--colour=red", "--link", "x"}, "unknown option '--colour'"},
        {"a flag given a value", {"--link", "x", "--trace=1"}, "option '--trace' takes no value"},
        {"an argument", {"--link", "x", "extra"}, "unexpected argument 'extra'"},
        {"an argument after --", {"--link", "x", "--", "-x"}, "unexpected argument '-x'"},
        {"a bad option before help", {"--colour", "--help"}, "unknown option '--colour'"},
    };
    for (const Case& c : cases) {
        kv9sim::SimOptions o;
        std::string message;
        EXPECT_EQ(parse(c.args, o, message), ParseResult::Error) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
}

TEST(SimOptions, HelpAndVersionAnswerWhateverElseIsGiven) {
    struct Case {
        std::vector<std::string> args;
        ParseResult result;
    };
    const Case cases[] = {
        {{"--help"}, ParseResult::Help},
        {{"-h"}, ParseResult::Help},
        {{"--version"}, ParseResult::Version},
        {{"--rate", "9", "--version"}, ParseResult::Version},
        {{"--version", "--help"}, ParseResult::Help},
    };
    for (const Case& c : cases) {
        kv9sim::SimOptions o;
        std::string message;
        EXPECT_EQ(parse(c.args, o, message), c.result) << c.args[0] << " " << message;
    }
}

TEST(SimOptions, HelpDocumentsEveryOptionWithinEightyColumns) {
    std::string help = kv9sim::help_text();
    for (const char* name : {"--link", "--seed", "--rate", "--no-wire-timing", "--frames",
                             "--relay-log", "--pointing-log", "--fault-noise", "--fault-checksum",
                             "--fault-data", "--fault-drop", "--fault-silence", "--camera-off",
                             "--guide-rate", "--seeing", "--trace", "--request-log"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
    size_t start = 0;
    while (start < help.size()) {
        size_t end = help.find('\n', start);
        EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
        start = end + 1;
    }
}

} // namespace
