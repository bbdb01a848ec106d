// The whole program in a terminal, run as a shell with job control runs it: what reaches
// the terminal while the program works, and the terminal across stop, continue and a
// fatal signal.
#include "program_run.h"
#include "terminal_program.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int SCREEN_TIMEOUT_MS = 15000;
constexpr const char* CONFIG_ALERT = "ASTRIVEL.CFG was either not found";
constexpr const char* SEARCHING = "Establishing communications link to camera.";
constexpr const char* NO_CAMERA = "No camera could be found.";
constexpr const char* RESTORE = "\x1b[0m\x1b[?25h\x1b[?1049l";

bool raw(const termios& t) { return (t.c_lflag & (ICANON | ECHO)) == 0; }

// Types the key until the text leaves the screen: an alert is on the terminal a moment
// before its key wait, which first discards keys typed ahead.
bool answer(TerminalProgram& run, const char* key, const char* text) {
    for (int i = 0; i < 20; ++i) {
        run.type(key);
        if (run.wait_until([&](const TerminalScreen& s) { return !s.shows(text); }, 500)) {
            return true;
        }
    }
    return false;
}

// The link search runs for seconds without a key wanted; its box must be on the terminal
// while it runs, not only under the alert that ends it. The port's open failure is written
// on the terminal only after the screen is put back.
TEST(TerminalProgram, ShowsTheScreenWhileBusyAndReportsAfterTheScreenIsBack) {
    const auto dir = make_run_directory("terminal_busy");
    TerminalProgram run;
    ASSERT_TRUE(run.start(dir));
    ASSERT_TRUE(run.wait_for_text(CONFIG_ALERT, SCREEN_TIMEOUT_MS)) << run.output();
    ASSERT_TRUE(answer(run, "\r", CONFIG_ALERT));
    bool alert_with_box = false;
    ASSERT_TRUE(run.wait_until(
        [&](const TerminalScreen& s) {
            alert_with_box = s.shows(NO_CAMERA);
            return s.shows(SEARCHING);
        },
        SCREEN_TIMEOUT_MS))
        << run.output();
    EXPECT_FALSE(alert_with_box) << "the search box was first shown with the alert over it";
    EXPECT_TRUE(
        run.wait_for_text("No such file or directory; check ASTRIVEL_COM1", SCREEN_TIMEOUT_MS));

    ASSERT_TRUE(run.wait_for_text(NO_CAMERA, SCREEN_TIMEOUT_MS));
    run.type("\x03"); // Ctrl-C: Ctrl-Break
    EXPECT_EQ(run.wait_exit(SCREEN_TIMEOUT_MS), 0);
    ASSERT_TRUE(run.wait_for_output("Bye from ASTRIVEL.EXE", SCREEN_TIMEOUT_MS));
    const std::string out = run.output();
    const size_t restored = out.rfind(RESTORE);
    const size_t report = out.find("astrivel: cannot open COM1");
    ASSERT_NE(restored, std::string::npos);
    ASSERT_NE(report, std::string::npos) << out;
    EXPECT_GT(report, restored);
}

TEST(TerminalProgram, StopGivesTheTerminalBackAndContinueTakesItAgain) {
    const auto dir = make_run_directory("terminal_stop");
    TerminalProgram run;
    ASSERT_TRUE(run.start(dir));
    ASSERT_TRUE(run.wait_for_text(CONFIG_ALERT, SCREEN_TIMEOUT_MS)) << run.output();
    ASSERT_TRUE(raw(run.modes()));

    kill(run.program_pid(), SIGTSTP);
    ASSERT_TRUE(run.wait_for_state('T', SCREEN_TIMEOUT_MS));
    EXPECT_FALSE(raw(run.modes())); // the shell's modes again
    EXPECT_TRUE(run.wait_for_output(RESTORE, SCREEN_TIMEOUT_MS));
    const TerminalScreen stopped = run.screen();
    EXPECT_FALSE(stopped.alternate);
    EXPECT_TRUE(stopped.cursor_shown);

    run.clear_screen(); // what the shell wrote meanwhile
    kill(run.program_pid(), SIGCONT);
    ASSERT_TRUE(run.wait_for_text(CONFIG_ALERT, SCREEN_TIMEOUT_MS)) << "no redraw on continue";
    EXPECT_TRUE(run.screen().alternate);
    EXPECT_TRUE(raw(run.modes()));
    EXPECT_TRUE(answer(run, "x", CONFIG_ALERT)); // a key without Enter closes the alert
}

TEST(TerminalProgram, AFatalSignalPutsTheTerminalBack) {
    const auto dir = make_run_directory("terminal_term");
    TerminalProgram run;
    ASSERT_TRUE(run.start(dir));
    ASSERT_TRUE(run.wait_for_text(CONFIG_ALERT, SCREEN_TIMEOUT_MS)) << run.output();
    kill(run.program_pid(), SIGTERM);
    EXPECT_EQ(run.wait_exit(SCREEN_TIMEOUT_MS), 128 + SIGTERM);
    EXPECT_FALSE(raw(run.modes()));
    EXPECT_TRUE(run.wait_for_output(RESTORE, SCREEN_TIMEOUT_MS));
    EXPECT_FALSE(run.screen().alternate);
}

} // namespace
