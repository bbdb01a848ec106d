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
#include <vector>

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

std::string text_of(const std::string& path) {
    std::string text;
    EXPECT_EQ(plat_read_file(path, 1 << 20, text), 0) << path;
    return text;
}

// A new run keeps the log of the one before under the next number, after the highest.
TEST_F(TrackLogTest, ANewRunKeepsTheOldLogUnderTheNextNumber) {
    open_track_log();
    close_track_log();
    EXPECT_FALSE(std::filesystem::exists("TRACKLOG.001")); // nothing to keep the first time
    ASSERT_EQ(plat_replace_file("TRACKLOG.TXT", "first run\n", 10), 0);
    open_track_log();
    write_track_log_line();
    close_track_log();
    EXPECT_EQ(text_of("TRACKLOG.001"), "first run\n");
    EXPECT_EQ(read_track_log(log_text()).lines.size(), 1u);
    const std::string second = log_text();
    // A kept log of another case and a gap below it: the next is one after the highest; a
    // directory of that number is passed over.
    std::filesystem::rename("TRACKLOG.001", "tracklog.005");
    std::filesystem::create_directory("TRACKLOG.006");
    open_track_log();
    EXPECT_EQ(track_log_problem, "");
    close_track_log();
    EXPECT_EQ(text_of("TRACKLOG.007"), second);
    EXPECT_EQ(text_of("tracklog.005"), "first run\n");
    EXPECT_EQ(log_text(), TRACK_LOG_HEADER);
}

TEST(KeptLogNumber, OneAfterTheHighestThenTheLowestFree) {
    struct Case {
        const char* rule;
        std::vector<int> in_use;
        int number;
    };
    std::vector<int> all(KEPT_LOG_LAST);
    for (int n = 1; n <= KEPT_LOG_LAST; ++n) {
        all[n - 1] = n;
    }
    std::vector<int> all_but_500 = all;
    all_but_500.erase(all_but_500.begin() + 499);
    const Case cases[] = {
        {"none kept yet", {}, 1},
        {"after the highest", {2, 1}, 3},
        {"a gap below stays a gap", {5}, 6},
        {"after 999, the lowest free", {1, 2, 999}, 3},
        {"the one free number", all_but_500, 500},
        {"all in use", all, 0},
        {"numbers out of range do not count", {0, 1000}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kept_log_number(c.in_use), c.number) << c.rule;
    }
    EXPECT_EQ(kept_log_name(7), "TRACKLOG.007");
}

// Guiding goes on without the log, and the reason is kept for the screen.
TEST_F(TrackLogTest, ALogThatCannotBeWrittenIsSaidSo) {
    std::filesystem::create_directory("TRACKLOG.TXT"); // a name the log cannot take
    open_track_log();
    EXPECT_EQ(track_log, nullptr);
    EXPECT_EQ(track_log_problem, "Log not written: Is a directory");
    write_track_log_line();
    close_track_log();
    EXPECT_TRUE(std::filesystem::is_directory("TRACKLOG.TXT"));
    EXPECT_FALSE(std::filesystem::exists("TRACKLOG.001"));
    // A full disk in the middle of a run: the line is lost, and that is said once.
    std::filesystem::remove("TRACKLOG.TXT");
    open_track_log();
    ASSERT_NE(track_log, nullptr);
    EXPECT_EQ(track_log_problem, "");
    close_track_log();
    int error = 0;
    track_log = plat_create_text_file("/dev/full", error);
    ASSERT_NE(track_log, nullptr) << error;
    write_track_log_line();
    EXPECT_EQ(track_log_problem, "Log lines lost: No space left on device");
    close_track_log();
    // The next run starts afresh.
    open_track_log();
    EXPECT_EQ(track_log_problem, "");
    close_track_log();
}

} // namespace
