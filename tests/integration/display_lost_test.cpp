// The program in its window on an X server that goes away: it must end as Ctrl-Break does
// (the port closed, the farewell, no settings written) and not wait on the dead connection.
#include "program_run.h"
#include "virtual_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>

namespace {

TEST(DisplayLost, TheProgramEndsAsCtrlBreakDoesWithinSeconds) {
    if (!on_path("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb)";
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.start());
    const auto dir = make_run_directory("display_lost");
    // At the first alert the window shows, says so, and waits with the display in use.
    // The window's libraries are not shut down on a dead connection: what they hold goes
    // with the process, so a leak check (sanitizer builds) would only report theirs.
    const StartedProgram started = start_program(dir, "dump ready.txt\nwait 120000\n",
                                                 {{"ASTRIVEL_DISPLAY", "sdl"},
                                                  {"DISPLAY", display.name},
                                                  {"ASAN_OPTIONS", "detect_leaks=0"}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(dir / "ready.txt") &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd none{-1, 0, 0};
        poll(&none, 0, 20); // a file has no notification to wait on here
    }
    ASSERT_TRUE(std::filesystem::exists(dir / "ready.txt")) << read_text(dir / "stderr.txt");

    display.stop();
    const ProgramRun run = finish_program(started, 10);
    ASSERT_FALSE(run.timed_out) << "still running 10 s after its display went away";
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_NE(run.output.find("Bye from ASTRIVEL.EXE\n"), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("display was lost"), std::string::npos) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(dir / "astrivel.cfg"));
}

} // namespace
