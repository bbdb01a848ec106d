// The guide-log tool as a user runs it: its exit statuses and what it says on stderr.
#include "tests/integration/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

ToolRun run_tool(const std::string& arguments) {
    const std::filesystem::path dir = make_run_directory("guidelog");
    const std::string command = std::string("'") + GUIDELOG_BIN + "' " + arguments + " >'" +
                                (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
    const int status = std::system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_text(dir / "out");
    run.err = read_text(dir / "err");
    return run;
}

std::string fixture(const char* name) { return std::string("'") + FIXTURE_DIR + "/" + name + "'"; }

int line_count(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(GuidelogTool, AFileThatIsNotATrackingLogIsOneLineAndStatus2) {
    for (const char* command : {"stats", "phd2", "plot -o /dev/null"}) {
        const ToolRun r = run_tool(std::string(command) + " " + fixture("default.cfg"));
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_EQ(line_count(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("is not a tracking log"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << command;
    }
}

TEST(GuidelogTool, EachCommandExplainsItselfAndItsUnits) {
    for (const char* command : {"phd2", "stats", "plot"}) {
        const ToolRun r = run_tool(std::string(command) + " --help");
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.out.find("Usage: astrivel-guidelog " + std::string(command)),
                  std::string::npos);
    }
    const ToolRun stats = run_tool("stats --help");
    EXPECT_NE(stats.out.find("arcseconds already"), std::string::npos);
    EXPECT_NE(run_tool("--help").out.find("Exit status"), std::string::npos);
    EXPECT_EQ(run_tool("").status, 2);
    EXPECT_EQ(run_tool("convert x").status, 2);
    EXPECT_EQ(run_tool("stats " + fixture("tracklog_window3.txt") + " --scale -1").status, 2);
}

TEST(GuidelogTool, StatsReadsWhatIsWholeAndSaysWhatItSkipped) {
    const ToolRun r = run_tool("stats " + fixture("tracklog_damaged.txt"));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("skipped 1 blank line; line 5 not a log line"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("3 cycles"), std::string::npos) << r.out;
    const ToolRun lost = run_tool("stats " + fixture("tracklog_no_star.txt"));
    EXPECT_EQ(lost.status, 0);
    EXPECT_NE(lost.out.find("4 without a star"), std::string::npos) << lost.out;
    EXPECT_NE(lost.out.find("no cycle with a star"), std::string::npos) << lost.out;
}

TEST(GuidelogTool, Phd2WritesTheFileOrSaysWhyNot) {
    const std::filesystem::path dir = make_run_directory("guidelog-phd2");
    const std::string out = (dir / "guide.txt").string();
    const ToolRun r =
        run_tool("phd2 " + fixture("tracklog_window3.txt") + " -o '" + out + "' --date 2026-03-01");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_text(out).find("Guiding Begins at 2026-03-01 22:15:07"), std::string::npos);
    // A star that never moved does not give the scale: the pixel distances cannot be written.
    const std::string still = (dir / "still.txt").string();
    std::ofstream(still) << "System Time\tBright\tXPos\tYPos\tXEr(^s)\tYEr(^s)\tXCor\tYCor\n"
                         << " 1:02:03\t   500\t 40.30\t 50.20\t +0.30\t +0.23\t  0.00\t  0.00\n";
    const ToolRun no_scale = run_tool("phd2 '" + still + "'");
    EXPECT_EQ(no_scale.status, 1);
    EXPECT_NE(no_scale.err.find("--scale"), std::string::npos);
    EXPECT_EQ(run_tool("phd2 '" + still + "' --scale 1.0").status, 0);
}

// The guide rates come from the correction speeds of the configuration file beside the log
// (where the program writes both), or of the one --config names; without one the log is
// written without rates, and stderr says so.
TEST(GuidelogTool, Phd2TakesTheGuideRatesFromTheRunsConfiguration) {
    const std::filesystem::path dir = make_run_directory("guidelog-rates");
    std::filesystem::copy_file(std::string(FIXTURE_DIR) + "/tracklog_window3.txt",
                               dir / "TRACKLOG.TXT");
    std::string config = read_text(std::string(FIXTURE_DIR) + "/default.cfg");
    for (const char* key : {"X+_Speed = ", "X-_Speed = "}) {
        const size_t at = config.find(key) + std::string(key).size();
        config.replace(at, config.find('\n', at) - at, "750");
    }
    std::ofstream(dir / "astrivel.cfg") << config;
    const std::string log = "'" + (dir / "TRACKLOG.TXT").string() + "'";
    const std::string out = (dir / "guide.txt").string();
    const struct {
        const char* source;
        std::string arguments;
        const char* rates; // in the mount line, or nullptr for none
    } cases[] = {
        {"astrivel.cfg beside the log", "", "xRate = 7.500, yAngle = 90.0, yRate = 1.164"},
        {"--config", " --config " + fixture("default.cfg"),
         "xRate = 1.000, yAngle = 90.0, yRate = 1.164"},
        {"no configuration", " --config '" + (dir / "none.cfg").string() + "'", nullptr},
    };
    for (const auto& c : cases) {
        const ToolRun r = run_tool("phd2 " + log + " -o '" + out + "'" + c.arguments);
        EXPECT_EQ(r.status, 0) << c.source << r.err;
        const std::string text = read_text(out);
        if (c.rates != nullptr) {
            EXPECT_NE(text.find(c.rates), std::string::npos) << c.source << text;
            EXPECT_EQ(r.err, "") << c.source;
        } else {
            EXPECT_EQ(text.find("Rate = "), std::string::npos) << c.source << text;
            EXPECT_NE(r.err.find("none.cfg: No such file or directory; the guide log carries "
                                 "no guide rates"),
                      std::string::npos)
                << r.err;
        }
    }
}

} // namespace
