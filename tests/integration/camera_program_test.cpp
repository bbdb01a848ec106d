// The whole program headless against the simulator: what a person sees on the first screen,
// and the rate it keeps for the next start.
#include "camera_sim_process.h"
#include "program_run.h"

#include <gtest/gtest.h>

namespace {

TEST(CameraProgram, FirstScreenReportsTheLinkAndTheRateIsKept) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN, {"--rate", "3"})) << sim.error;
    const auto dir = make_run_directory("camera_first_screen");
    // A key for the missing-configuration alert, then the first screen, then quit.
    const ProgramRun run =
        run_program(dir, "key Enter\ndump first.txt\ntext q\n", {{"ASTRIVEL_COM1", sim.link_path}});
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    const std::string first = read_text(dir / "first.txt");
    EXPECT_NE(first.find("Communicating with camera at 57600 baud."), std::string::npos) << first;
    const std::string config = read_text(dir / "astrivel.cfg");
    EXPECT_NE(config.find("Actual_baud_rate = 1\n"), std::string::npos) << config;
}

} // namespace
