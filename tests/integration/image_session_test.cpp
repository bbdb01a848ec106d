// A night's work with image files, headless against the simulator: grab, save, find the file
// in the browser and load it, subtract a dark, save again, then switch the screen to the
// Monochrome scheme. The dumps are what the user saw at each step.
#include "camera_sim_process.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Row n (1-based) of a dump: text rows or attribute rows.
std::string row_of(const std::string& dump, int n) {
    size_t start = 0;
    for (int i = 1; i < n; ++i) {
        start = dump.find('\n', start) + 1;
    }
    return dump.substr(start, dump.find('\n', start) - start);
}

TEST(ImageSession, GrabSaveBrowseLoadSubtractAndChangeTheColours) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN, {"--rate", "1", "--seed", "4"})) << sim.error;
    const auto dir = make_run_directory("image_session");
    const std::string script = "key Enter\n"                               // no configuration
                               "text g\ntext 2\\t\nkey Alt-D\ntext n\\r\n" // a 2 s grab
                               "dump grabbed.txt\n"
                               "text i\ntext p\ntext \\t*.img\\r\n" // Path/Filter: *.IMG
                               "text i\ntext s\ntext M42.IMG\\r\n"  // Save
                               "dump saved.txt\n"
                               "text i\ntext l\n" // Load: the browser
                               "dump browser.txt\n"
                               "text \\r\n"
                               "dump loaded.txt\n"
                               "text i\ntext d\ntext \\r\n" // Dark Subtract: the image itself
                               "dump subtracted.txt\n"
                               "text i\ntext s\ntext DARKSUB.IMG\\r\n"
                               "text p\ntext \\t\\t\\tm\\r\n" // PC Setup: Monochrome
                               "dump main.txt\ndump-attr main.attr\n"
                               "text q\n";
    const ProgramRun run = run_program(dir, script, {{"ASTRIVEL_COM1", sim.link_path}}, 120);
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 0) << run.errors;

    EXPECT_TRUE(has(read_text(dir / "grabbed.txt"), "Name:*** New Data ***"));
    const std::string saved = read_text(dir / "saved.txt");
    EXPECT_TRUE(has(saved, "Image Save completed OK.")) << saved;
    EXPECT_TRUE(has(saved, "Name:M42.IMG")) << saved;
    const std::string image = read_text(dir / "M42.IMG");
    ASSERT_EQ(image.size(), 31872u);
    EXPECT_EQ(image.substr(31680, 15), "\x76Picture taken ");

    const std::string browser = read_text(dir / "browser.txt");
    EXPECT_TRUE(has(browser, "═ Directory ═")) << browser;
    EXPECT_TRUE(has(browser, " .\\*.IMG ")) << browser;
    EXPECT_TRUE(has(browser, " M42.IMG ")) << browser;
    EXPECT_TRUE(has(browser, " Page  1 of  1 ")) << browser;
    EXPECT_TRUE(has(browser, "31872")) << browser;
    EXPECT_TRUE(has(browser, " Select File to Load ")) << browser;

    const std::string loaded = read_text(dir / "loaded.txt");
    EXPECT_TRUE(has(loaded, "File info for M42.IMG:")) << loaded;
    EXPECT_TRUE(has(loaded, "Integration time in seconds was:             2.00")) << loaded;
    EXPECT_TRUE(has(loaded, "Saved:Yes")) << loaded;

    EXPECT_TRUE(has(read_text(dir / "subtracted.txt"), "Dark subtraction completed OK."));
    const std::string dark = read_text(dir / "DARKSUB.IMG");
    ASSERT_EQ(dark.size(), 31872u);
    EXPECT_EQ(dark.substr(0, 31680), std::string(31680, '\x04'));

    // The main screen in the Monochrome scheme at once: the menu bar light grey on black
    // with its hotkeys white, the PC item highlighted, the screen white on black.
    const std::string main = read_text(dir / "main.txt");
    EXPECT_TRUE(has(row_of(main, 1), "Grab   Focus   Display   Image I/O")) << main;
    const std::string attributes = read_text(dir / "main.attr");
    const std::string bar = row_of(attributes, 1);
    EXPECT_EQ(bar.substr(0, 6), "070707") << bar;
    EXPECT_EQ(bar.substr(3 * 2, 2), "0F") << bar;    // the G of Grab
    EXPECT_EQ(bar.substr(55 * 2, 4), "7070") << bar; // "PC" highlighted from column 56
    std::string white_on_black;
    for (int column = 0; column < 80; ++column) {
        white_on_black += "0F";
    }
    EXPECT_EQ(row_of(attributes, 10), white_on_black);
    EXPECT_TRUE(has(read_text(dir / "astrivel.cfg"), "Color_display = 1\n"));
}

} // namespace
