// The program from its start to its end, headless against the simulated camera, so that the
// start-up finds a camera at once.
#include "camera_sim_process.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

// A key for the alert about the missing (or damaged) configuration, then Quit.
const char* FIRST_START = "key Enter\ntext q\n";
const char* QUIT = "text q\n";

class ProgramRunTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sim_.start(KV9SIM_BIN, {})) << sim_.error; }
    ProgramRun run(const std::filesystem::path& dir, const std::string& script) {
        return run_program(dir, script, {{"ASTRIVEL_COM1", sim_.link_path}});
    }
    // The camera as the last run left it, at 57600 baud, on a line of its own.
    void restart_camera_at_57600() {
        sim_.stop();
        ASSERT_TRUE(sim_.start(KV9SIM_BIN, {"--rate", "1"})) << sim_.error;
    }
    SimProcess sim_;
};

TEST_F(ProgramRunTest, QuitWritesTheConfigurationAndSaysGoodbye) {
    const auto dir = make_run_directory("quit");
    const ProgramRun run = this->run(dir, FIRST_START);
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.output, "Bye from ASTRIVEL.EXE\n");
    EXPECT_EQ(run.errors, "");
    const std::string config = read_text(dir / "astrivel.cfg");
    EXPECT_EQ(config.rfind("Focal_length =    110.000\n", 0), 0u);
    EXPECT_NE(config.find("Average_count = 1\n"), std::string::npos);
}

// The second start reads the edited file (a misspelt key and odd blanks do not matter) and
// the end writes it back in the program's own form.
TEST_F(ProgramRunTest, ChangedConfigurationIsReadAndWrittenBack) {
    const auto dir = make_run_directory("keep");
    ASSERT_EQ(this->run(dir, FIRST_START).exit_code, 0);
    const std::string written = read_text(dir / "astrivel.cfg");
    const std::string from = "Imaging_time = 100\n";
    ASSERT_NE(written.find(from), std::string::npos) << written;
    std::string edited = written;
    edited.replace(edited.find(from), from.size(), "Imaging_tim =\t6000   \n");
    std::ofstream(dir / "astrivel.cfg") << edited;

    restart_camera_at_57600();
    const ProgramRun run = this->run(dir, QUIT); // no alert this time
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    std::string expected = written;
    expected.replace(expected.find(from), from.size(), "Imaging_time = 6000\n");
    EXPECT_EQ(read_text(dir / "astrivel.cfg"), expected);
}

TEST_F(ProgramRunTest, CtrlBreakEndsWithoutWritingTheConfiguration) {
    const auto dir = make_run_directory("break");
    const ProgramRun run = this->run(dir, "key Enter\nbreak\n");
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, "Bye from ASTRIVEL.EXE\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "astrivel.cfg"));
}

// A FIFO where the configuration belongs: the start does not wait for a writer but warns
// that the file is damaged; at the end the FIFO stays, the screen says nothing, and one line
// after the farewell says why the settings were not saved, and the exit status says so too.
TEST_F(ProgramRunTest, AConfigurationThatIsNoFileIsDamagedAndNotReplaced) {
    const auto dir = make_run_directory("fifo");
    ASSERT_EQ(mkfifo((dir / "astrivel.cfg").c_str(), 0600), 0);
    const ProgramRun run = this->run(dir, "dump alert.txt\nkey Enter\ntext q\n");
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(read_text(dir / "alert.txt").find("was either not found or was"), std::string::npos);
    EXPECT_EQ(run.output, "Bye from ASTRIVEL.EXE\n");
    EXPECT_EQ(run.errors, "The settings were not saved in astrivel.cfg: Operation not supported\n");
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "astrivel.cfg"));
}

} // namespace
