#include "app/program.h"
#include "core/track_box.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/test_directory.h"
#include "tracking/track_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Each test runs in a directory of its own, where the log is written.
class TrackLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        previous_ = std::filesystem::current_path();
        dir_ = test_temp_directory() /
               ("astrivel-tracklog-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
        plat_use_fake_clock();
        track_state = {};
        track_state.arcsec_per_pixel_x = 2.0;
        track_state.arcsec_per_pixel_y = 3.0;
    }
    void TearDown() override {
        reset_program_state();
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    static std::string log_text() {
        std::string text;
        EXPECT_EQ(plat_read_file("TRACKLOG.TXT", 1 << 20, text), 0);
        return text;
    }
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

TEST_F(TrackLogTest, EachCycleIsOnTheDiskAsItIsWrittenAndALostStarKeepsTheLastErrors) {
    plat_fake_set_time({21, 7, 9, 0});
    open_track_log();
    ASSERT_NE(track_log, nullptr);
    EXPECT_EQ(log_text(), TRACK_LOG_HEADER);
    TrackState& s = track_state;
    s.brightness = 4321;
    s.star_x = 96.25;
    s.star_y = 83.5;
    s.err_x = 0.25;
    s.err_y = -0.5;
    s.corr_x = 0.12;
    s.corr_y = 0.0;
    write_track_log_line();
    // Read while the log is still open: the line is there already.
    EXPECT_EQ(log_text(), std::string(TRACK_LOG_HEADER) +
                              "21:07:09\t  4321\t 96.25\t 83.50\t +0.50\t -1.50\t  0.12\t  0.00\n");
    s.star_x = s.star_y = -1.0; // lost: the engine leaves the errors and corrections as they were
    s.brightness = 12;
    plat_fake_set_time({21, 7, 10, 0});
    write_track_log_line();
    close_track_log();
    const TrackLogRead read = read_track_log(log_text());
    ASSERT_EQ(read.lines.size(), 2u);
    EXPECT_EQ(read.lines[1].second, 10);
    EXPECT_EQ(read.lines[1].star_x, -1.0);
    EXPECT_EQ(read.lines[1].err_y_arcsec, -1.5);
    EXPECT_EQ(read.lines[1].corr_x_seconds, 0.12);
    // Nothing is written once it is closed.
    write_track_log_line();
    EXPECT_EQ(read_track_log(log_text()).lines.size(), 2u);
}

TEST_F(TrackLogTest, ANewRunReplacesTheLogAndOneThatCannotBeCreatedIsSkipped) {
    ASSERT_EQ(plat_replace_file("TRACKLOG.TXT", "old run\n", 8), 0);
    open_track_log();
    write_track_log_line();
    close_track_log();
    EXPECT_EQ(read_track_log(log_text()).lines.size(), 1u);
    std::filesystem::remove("TRACKLOG.TXT");
    std::filesystem::create_directory("TRACKLOG.TXT"); // a name the log cannot take
    open_track_log();
    EXPECT_EQ(track_log, nullptr);
    write_track_log_line(); // guiding goes on without a log
    close_track_log();
}

} // namespace
