// The whole program, headless against the simulator: what a user sees when a grab is
// cancelled, fails, loses its camera or is broken off, and the program's command line.
#include "camera_sim_process.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The first alert of a start without a configuration file.
constexpr const char* CONFIGURATION_ALERT_KEY = "key Enter\n";

TEST(ImagingProgram, CommandLineIsAnsweredBeforeTheScreenOrTheConfiguration) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* on_out;
        const char* on_err;
    };
    const Case cases[] = {
        {{"--help"}, 0, "ASTRIVEL_COM1=/dev/ttyUSB0", ""},
        {{"--version"}, 0, "astrivel 1.0\n", ""},
        {{"--frobnicate"},
         2,
         "",
         "astrivel: unknown option '--frobnicate'\nTry 'astrivel --help'.\n"},
        {{"extra", "words"},
         2,
         "",
         "astrivel: unexpected argument 'extra'\nTry 'astrivel --help'.\n"},
    };
    for (const Case& c : cases) {
        const auto dir = make_run_directory("command_line");
        // A configuration that cannot be read would be reported on the screen: nothing is.
        std::filesystem::create_directory(dir / "astrivel.cfg");
        const ProgramRun run = run_program(dir, "", {}, 20, c.args);
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.args[0];
        EXPECT_TRUE(has(run.output, c.on_out)) << run.output;
        if (c.on_out[0] == '\0') {
            EXPECT_EQ(run.output, "") << c.args[0];
        }
        EXPECT_EQ(run.errors, c.on_err) << c.args[0];
        EXPECT_FALSE(std::filesystem::exists(dir / "screen.txt")) << "the screen was drawn";
    }
}

TEST(ImagingProgram, GrabWithTheCameraOffShowsTheErrorBoxThenAWorkingMenu) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN, {"--camera-off"})) << sim.error;
    const auto dir = make_run_directory("grab_camera_off");
    const std::string script = std::string(CONFIGURATION_ALERT_KEY) +
                               "key Enter\n" // no camera found at start
                               "text g\ntext 0.1\\r\n"
                               "dump error.txt\nkey Enter\n"
                               "dump menu.txt\ntext d\ntext \\r\n"
                               "dump no_image.txt\nkey Enter\ntext q\n";
    const ProgramRun run = run_program(dir, script, {{"ASTRIVEL_COM1", sim.link_path}}, 120);
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    const std::string error = read_text(dir / "error.txt");
    EXPECT_TRUE(has(error, "The following error occurred in talking to the camera:")) << error;
    EXPECT_TRUE(has(error, "TIME OUT")) << error;
    const std::string menu = read_text(dir / "menu.txt");
    EXPECT_FALSE(has(menu, "Alert")) << menu;
    EXPECT_TRUE(has(menu, "Name:No data present")) << menu;
    EXPECT_TRUE(has(read_text(dir / "no_image.txt"), "presence of image data."));
    EXPECT_TRUE(has(run.output, "Bye from ASTRIVEL.EXE"));
}

TEST(ImagingProgram, EscDuringTheCountdownCancelsTheGrabWithoutAnErrorBox) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN, {"--rate", "1"})) << sim.error;
    const auto dir = make_run_directory("grab_escape");
    const std::string script = std::string(CONFIGURATION_ALERT_KEY) +
                               "text g\ntext 5\\t\nkey Alt-D\ntext y\\r\n"
                               "busy text \\e\n"
                               "dump after.txt\ntext q\n";
    const ProgramRun run = run_program(dir, script, {{"ASTRIVEL_COM1", sim.link_path}});
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 0);
    const std::string after = read_text(dir / "after.txt");
    EXPECT_FALSE(has(after, "Alert")) << after;
    EXPECT_FALSE(has(after, "For Your Info")) << after;
    EXPECT_TRUE(has(after, "Name:No data present")) << after;
    EXPECT_TRUE(has(after, "   Grab   Focus   Display")) << "the menu, not the image";
}

TEST(ImagingProgram, CtrlBreakDuringTheExposureOrTheDownloadEndsTheProgramAtOnce) {
    struct Case {
        const char* phase;
        const char* grab_keys;   // after the form opens
        const char* not_reached; // on the screen only once the step the break came in was over
    };
    const Case cases[] = {
        {"exposure", "text 5\\r\n", "Downloading the image."},
        {"download", "key Alt-S\ntext y\\r\n", "*** New Data ***"},
    };
    for (const Case& c : cases) {
        SimProcess sim;
        ASSERT_TRUE(sim.start(KV9SIM_BIN, {"--rate", "1"})) << sim.error;
        const auto dir = make_run_directory(std::string("grab_break_") + c.phase);
        const std::string script =
            std::string(CONFIGURATION_ALERT_KEY) + "text g\n" + c.grab_keys + "busy break\n";
        const ProgramRun run = run_program(dir, script, {{"ASTRIVEL_COM1", sim.link_path}});
        ASSERT_FALSE(run.timed_out) << run.errors;
        EXPECT_EQ(run.exit_code, 0) << c.phase;
        EXPECT_TRUE(has(run.output, "Bye from ASTRIVEL.EXE")) << c.phase;
        EXPECT_FALSE(std::filesystem::exists(dir / "astrivel.cfg")) << c.phase;
        // The break is taken at the program's next wait, so the screen at the end shows the
        // grab somewhere before its end: neither the 5 s exposure nor the download ran out.
        const std::string screen = read_text(dir / "screen.txt");
        EXPECT_FALSE(has(screen, c.not_reached)) << c.phase << "\n" << screen;
        EXPECT_FALSE(has(screen, "*** New Data ***")) << c.phase << "\n" << screen;
    }
}

TEST(ImagingProgram, CameraUnpluggedDuringTheDownloadIsReportedAndTheNextGrabWorks) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN, {"--rate", "1", "--pointing-log", "DIR/pointing.log"}))
        << sim.error;
    const auto dir = make_run_directory("grab_unplugged");
    // The camera goes a moment after the end of the exposure, while the image comes down,
    // and is plugged in again while the error box is up.
    std::atomic<bool> stop_watching = false;
    std::thread unplug([&] {
        const auto log = std::filesystem::path(sim.dir) / "pointing.log";
        while (!stop_watching && !has(read_text(log), "\texposure\t")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sim.stop();
        while (!stop_watching && !std::filesystem::exists(dir / "error.txt")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        sim.start_again();
        // The simulator goes when the thread that started it ends: this one waits.
        while (!stop_watching) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const std::string script = std::string(CONFIGURATION_ALERT_KEY) +
                               "text g\ntext 0.1\\r\n"
                               "dump error.txt\nwait 1500\nkey Enter\n"
                               "dump menu.txt\n"
                               "text g\ntext 0.1\\r\n"
                               "dump again.txt\ntext q\ntext y\n";
    const ProgramRun run = run_program(dir, script, {{"ASTRIVEL_COM1", sim.link_path}}, 120);
    stop_watching = true;
    unplug.join();
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    const std::string error = read_text(dir / "error.txt");
    EXPECT_TRUE(has(error, "The following error occurred in talking to the camera:")) << error;
    const std::string menu = read_text(dir / "menu.txt");
    EXPECT_FALSE(has(menu, "Alert")) << menu;
    EXPECT_TRUE(has(menu, "Name:No data present")) << menu;
    const std::string again = read_text(dir / "again.txt");
    EXPECT_FALSE(has(again, "Alert")) << again;
    EXPECT_TRUE(has(again, "Name:*** New Data ***")) << again;
    EXPECT_TRUE(has(run.output, "Bye from ASTRIVEL.EXE"));
    // Quit, asked about the new image, ended normally: the settings were written.
    EXPECT_TRUE(std::filesystem::exists(dir / "astrivel.cfg"));
}

TEST(ImagingProgram, EscInEachFormLeavesTheScreenAsItWas) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN, {"--rate", "1"})) << sim.error;
    const auto dir = make_run_directory("form_escape");
    const std::string script = std::string(CONFIGURATION_ALERT_KEY) +
                               "dump before.txt\ndump-attr before.attr\n"
                               "text g\ntext 3\\e\ntext f\ntext \\e\ntext d\ntext \\e\n"
                               "dump after.txt\ndump-attr after.attr\ntext q\n";
    const ProgramRun run = run_program(dir, script, {{"ASTRIVEL_COM1", sim.link_path}});
    ASSERT_FALSE(run.timed_out) << run.errors;
    // The rows the forms covered (2-15) are as they were, text and colours; the menu bar's
    // highlight has moved to Display and the first key cleared the status messages.
    auto rows = [](const std::string& dump, size_t row_bytes) {
        return dump.size() >= 15 * row_bytes ? dump.substr(row_bytes, 14 * row_bytes) : dump;
    };
    const std::string before_text = read_text(dir / "before.txt");
    const std::string after_text = read_text(dir / "after.txt");
    const size_t text_row = before_text.find('\n') + 1;
    EXPECT_EQ(rows(before_text, text_row), rows(after_text, text_row));
    EXPECT_EQ(rows(read_text(dir / "before.attr"), 161), rows(read_text(dir / "after.attr"), 161));
    EXPECT_FALSE(has(after_text, "Alert"));
}

} // namespace
