#include "program_run.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Whatever the start-up shows first (warnings, a camera that does not answer) takes a key
// each; the spare "q"s reach the menu, where "q" quits.
const char* QUIT_SCRIPT = "text q\ntext q\ntext q\ntext q\ntext q\ntext q\n";

TEST(ProgramRun, QuitWritesTheConfigurationAndSaysGoodbye) {
    const auto dir = make_run_directory("quit");
    const ProgramRun run = run_program(dir, QUIT_SCRIPT);
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_NE(run.output.find("Bye from ASTRIVEL.EXE\n"), std::string::npos) << run.output;
    const std::string config = read_text(dir / "astrivel.cfg");
    EXPECT_EQ(config.rfind("Focal_length =    110.000\n", 0), 0u);
    EXPECT_NE(config.find("Average_count = 1\n"), std::string::npos);
}

TEST(ProgramRun, ChangedConfigurationIsReadAndWrittenBack) {
    const auto dir = make_run_directory("keep");
    run_program(dir, QUIT_SCRIPT);
    std::string config = read_text(dir / "astrivel.cfg");
    const std::string from = "Imaging_time = 100\n";
    ASSERT_NE(config.find(from), std::string::npos);
    config.replace(config.find(from), from.size(), "Imaging_time = 6000\n");
    std::ofstream(dir / "astrivel.cfg") << config;
    const ProgramRun run = run_program(dir, QUIT_SCRIPT);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_text(dir / "astrivel.cfg"), config);
}

TEST(ProgramRun, CtrlBreakEndsWithoutWritingTheConfiguration) {
    const auto dir = make_run_directory("break");
    const ProgramRun run = run_program(dir, "break\n");
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.output.find("Bye from ASTRIVEL.EXE\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "astrivel.cfg"));
}

} // namespace
