// The whole program in a terminal, run as a shell with job control runs it: what reaches
// the terminal while the program works, and the terminal across stop, continue and a
// fatal signal.
#include "camera_sim_process.h"
#include "program_run.h"
#include "terminal_program.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>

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

// SIGTERM ends the program as Ctrl-Break does; a fatal signal (SIGSEGV) ends it at once,
// after the restore that its handler runs. Either way the terminal is put back.
TEST(TerminalProgram, AnEndingOrAFatalSignalPutsTheTerminalBack) {
    for (const int sig : {SIGTERM, SIGSEGV}) {
        SCOPED_TRACE(strsignal(sig));
        const auto dir = make_run_directory("terminal_signal");
        TerminalProgram run;
        ASSERT_TRUE(run.start(dir));
        ASSERT_TRUE(run.wait_for_text(CONFIG_ALERT, SCREEN_TIMEOUT_MS)) << run.output();
        kill(run.program_pid(), sig);
        EXPECT_EQ(run.wait_exit(SCREEN_TIMEOUT_MS), 128 + sig);
        EXPECT_FALSE(raw(run.modes()));
        EXPECT_TRUE(run.wait_for_output(RESTORE, SCREEN_TIMEOUT_MS));
        EXPECT_FALSE(run.screen().alternate);
    }
}

// Types the key until the text is on the screen (a key typed while the program works can
// be discarded by the next key wait).
bool type_until(TerminalProgram& run, const char* key, const char* text, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 1000) {
        run.type(key);
        if (run.wait_for_text(text, 1000)) {
            return true;
        }
    }
    return false;
}

// A grab shown and the crosshair over it, on the terminal: the readouts, the picture stamp
// and the key legend are text, and the photometry comes once the moved cross rests.
TEST(TerminalProgram, AGraphicsScreenShowsItsTextAsText) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN, {"--rate", "1"})) << sim.error;
    const auto dir = make_run_directory("terminal_graphics_text");
    TerminalProgram run;
    ASSERT_TRUE(run.start(dir, {{"ASTRIVEL_COM1", sim.link_path}}));
    ASSERT_TRUE(run.wait_for_text(CONFIG_ALERT, SCREEN_TIMEOUT_MS)) << run.output();
    ASSERT_TRUE(answer(run, "\r", CONFIG_ALERT));
    ASSERT_TRUE(run.wait_for_text("Communicating with camera", SCREEN_TIMEOUT_MS));
    ASSERT_TRUE(type_until(run, "g", "Exposure", SCREEN_TIMEOUT_MS));
    run.type("0.1\t\x1b"
             "dy\r"); // 0.1 s, Auto display (Alt-D) Yes, Enter
    ASSERT_TRUE(run.wait_for_text("Disp: X-Hrs, H-flip, V-flip, Zoom, Esc", 30000))
        << run.screen().row_text(24);
    EXPECT_TRUE(run.wait_for_text("Picture taken", SCREEN_TIMEOUT_MS));
    EXPECT_TRUE(run.screen().shows("Unsmoothed"));
    ASSERT_TRUE(type_until(run, "x", "X-Hair:Star,Cent,Back,Toggle,+M,-M,Esc", SCREEN_TIMEOUT_MS));
    EXPECT_TRUE(run.screen().shows("Pixel: 96,  83"));
    run.type("k");
    ASSERT_TRUE(run.wait_for_text("Pixel:101,  83", SCREEN_TIMEOUT_MS));
    const std::regex magnitude("Mag\\.  : ?[0-9]+\\.[0-9][0-9]");
    EXPECT_TRUE(run.wait_until(
        [&](const TerminalScreen& s) {
            for (int r = 0; r < TerminalScreen::ROWS; ++r)
                if (std::regex_search(s.row_text(r), magnitude))
                    return true;
            return false;
        },
        SCREEN_TIMEOUT_MS));
    run.type("\x03"); // Ctrl-C: Ctrl-Break
    EXPECT_EQ(run.wait_exit(SCREEN_TIMEOUT_MS), 0);
    EXPECT_EQ(sim.stop(), 0);
}

// A key script drives the terminal as it drives the window: its pictures are of what the
// terminal shows, 8 x 16 dots a cell (the crosshair over a grab in an 80 x 25 terminal). A
// line it does not understand is named once the terminal is put back, not over its screen.
TEST(TerminalProgram, AKeyScriptDrivesItAndItsPicturesAreOfTheTerminal) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN, {"--rate", "1"})) << sim.error;
    const auto dir = make_run_directory("terminal_script");
    const auto picture = dir / "crosshair.png";
    std::ofstream(dir / "keys.txt") << "key Enter\ntext g\ntext 0.1\\t\nkey Alt-D\ntext y\\r\n"
                                       "text x\nnonsense\ndump-png "
                                    << picture.string() << "\nbreak\n";
    TerminalProgram run;
    ASSERT_TRUE(run.start(
        dir, {{"ASTRIVEL_COM1", sim.link_path}, {"ASTRIVEL_KEYS", (dir / "keys.txt").string()}}));
    EXPECT_EQ(run.wait_exit(30000), 0) << run.output();
    EXPECT_NE(run.output().find("X-Hair:Star"), std::string::npos); // the view was up
    const std::string named = "terminal: script line not understood: nonsense";
    ASSERT_TRUE(run.wait_for_output(named, 15000)) << run.output();
    const std::string out = run.output();
    EXPECT_GT(out.find(named), out.rfind("\x1b[?1049l")) << out;
    const std::string png = read_text(picture);
    ASSERT_GT(png.size(), 24u);
    auto big_endian = [&](size_t at) {
        return static_cast<uint32_t>(
            static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
            static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]));
    };
    EXPECT_EQ(big_endian(16), 80u * 8); // the header's width and height
    EXPECT_EQ(big_endian(20), 25u * 16);
    EXPECT_EQ(sim.stop(), 0);
}

} // namespace
