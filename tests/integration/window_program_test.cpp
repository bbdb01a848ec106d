// The program where it would open its window: a display that does not answer gives way to
// the terminal or to headless with one line that says why, and a window on a machine without
// a sound card rings its bell without a word on stderr.
#include "program_run.h"
#include "terminal_program.h"
#include "virtual_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

constexpr const char* CONFIG_ALERT = "ASTRIVEL.CFG was either not found";
constexpr int SCREEN_TIMEOUT_MS = 15000;

// The environment of a dropped "ssh -X": a display is named, no server answers there. The
// window's attempt leaves a D-Bus connection of the system's library behind, which a leak
// check (sanitizer builds) would report as the program's.
std::map<std::string, std::string> display_gone(const std::filesystem::path& dir,
                                                const std::string& front_end,
                                                bool display_named = true) {
    std::ofstream(dir / "lsan.supp") << "leak:libdbus-1.so\n";
    return {{"ASTRIVEL_DISPLAY", front_end},
            {"DISPLAY", display_named ? display_without_server() : ""},
            {"WAYLAND_DISPLAY", ""},
            {"SDL_VIDEODRIVER", ""},
            {"LSAN_OPTIONS", "print_suppressions=0:suppressions=" + (dir / "lsan.supp").string()}};
}

// Without a terminal the program runs headless (its first alert is on the screen); with the
// window asked for by name it ends at once, also where no display is named at all (SDL would
// open its off-screen window there). Either way one line on stderr says why.
TEST(WindowFallback, ADisplayThatDoesNotAnswerIsNamedInOneLine) {
    struct Case {
        const char* front_end;
        bool display_named;
        int exit_code;
        bool runs;
        const char* line_ends;
    };
    const Case cases[] = {
        {"", true, 0, true, "; running headless\n"},
        {"sdl", true, 1, false, ")\n"},
        {"sdl", false, 1, false, "no display is named (DISPLAY or WAYLAND_DISPLAY)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.front_end << (c.display_named ? "" : ", none named"));
        const auto dir = make_run_directory(std::string("display_gone_") + c.front_end +
                                            (c.display_named ? "" : "_none"));
        const auto environment = display_gone(dir, c.front_end, c.display_named);
        const ProgramRun run = run_program(dir, "dump alert.txt\nbreak\n", environment, 30);
        ASSERT_FALSE(run.timed_out) << "waits for a key it can never get";
        EXPECT_EQ(run.exit_code, c.exit_code) << run.errors;
        EXPECT_EQ(read_text(dir / "alert.txt").find(CONFIG_ALERT) != std::string::npos, c.runs);
        const std::string begins =
            c.display_named ? "sdl: no window: the display DISPLAY=" + environment.at("DISPLAY") +
                                  " does not answer"
                            : "sdl: no window: ";
        EXPECT_EQ(run.errors.rfind(begins, 0), 0u) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_TRUE(run.errors.ends_with(c.line_ends)) << run.errors;
    }
}

// On a terminal the program runs in it; the line comes once the terminal is put back.
TEST(WindowFallback, OnATerminalTheProgramRunsInIt) {
    const auto dir = make_run_directory("display_gone_terminal");
    TerminalProgram run;
    ASSERT_TRUE(run.start(dir, display_gone(dir, "")));
    ASSERT_TRUE(run.wait_for_text(CONFIG_ALERT, SCREEN_TIMEOUT_MS)) << run.output();
    run.type("\x03"); // Ctrl-C: Ctrl-Break
    EXPECT_EQ(run.wait_exit(SCREEN_TIMEOUT_MS), 0);
    ASSERT_TRUE(run.wait_for_output("; running in the terminal", SCREEN_TIMEOUT_MS))
        << run.output();
    const std::string out = run.output();
    EXPECT_GT(out.find("sdl: no window: the display DISPLAY="), out.rfind("\x1b[?1049l"));
}

// The first alert rings the bell; without a sound card the window flashes instead, and the
// sound libraries' complaints about the missing card are not passed on.
TEST(WindowBell, NeedsNoSoundCard) {
    if (!on_path("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb)";
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.start());
    const auto dir = make_run_directory("window_bell");
    // The window's libraries (D-Bus, the X and GL drivers SDL loads and unloads) keep what
    // they allocated: a leak check (sanitizer builds) would only report theirs.
    const ProgramRun run = run_program(dir, "dump alert.txt\nbreak\n",
                                       {{"ASTRIVEL_DISPLAY", "sdl"},
                                        {"DISPLAY", display.name},
                                        {"ASAN_OPTIONS", "detect_leaks=0"}},
                                       30);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(read_text(dir / "alert.txt").find(CONFIG_ALERT), std::string::npos);
    EXPECT_EQ(run.errors, "");
}

} // namespace
