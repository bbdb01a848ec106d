#include "platform/dir_search.h"
#include "platform/disk_file.h"
#include "platform/drives.h"
#include "platform/file_errors.h"
#include "platform/files.h"
#include "tests/test_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(DosWildcards, MatchAsDosComparesNamesAndExtensions) {
    struct Row {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Row rows[] = {
        {"*.*", "M42.IMG", true},
        {"*.*", "NOEXT", true},
        {"*.", "NOEXT", true},
        {"*.", "M42.IMG", false},
        {"*", "NOEXT", true},
        {"*", "M42.IMG", false},
        {"*.IMG", "m42.img", true},
        {"*.IMG", "M42.IMGX", false},
        {"M?2.*", "M42.ST", true},
        {"M??.*", "M4.ST", true},
        {"M?.*", "M42.ST", false},
        {"M*X.IMG", "MOON.IMG", true},
        {"DARK.*", "DARK", true},
        {"DARK", "DARK.IMG", false},
        {"*.IMG", "m42.2024.img", true},
        {"LONGNAME*.*", "longnamefile.fits", true},
        {"MY?FILE.*", "my file.img", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(dos_wildcard_match(row.pattern, row.name), row.matches)
            << row.pattern << " " << row.name;
    }
}

TEST(DosNames, LongAndUnprintableHostNamesAreShownInDosForm) {
    EXPECT_EQ(dos_display_name("M42.IMG"), "M42.IMG");
    EXPECT_EQ(dos_display_name("twelve_chars"), "twelve_chars");
    EXPECT_EQ(dos_display_name("m42_2024_01_05.img"), "m42_202~.img");
    EXPECT_EQ(dos_display_name("orion_nebula_stack"), "orion_nebul~");
    EXPECT_EQ(dos_display_name("tab\there.img"), "tab?here.img");
    EXPECT_EQ(dos_display_name("caf\xc3\xa9.img"), "caf??.img");
}

TEST(DosDates, PackIntoTheirBitFieldsAndStayInRange) {
    EXPECT_EQ(dos_pack_date(2025, 12, 21), ((2025 - 1980) << 9) | (12 << 5) | 21);
    EXPECT_EQ(dos_pack_time(23, 59, 59), (23 << 11) | (59 << 5) | 29);
    EXPECT_EQ(dos_pack_date(1970, 6, 1), (0 << 9) | (1 << 5) | 1);
    EXPECT_EQ(dos_pack_date(2200, 6, 1), (127 << 9) | (12 << 5) | 31);
}

TEST(DeviceErrors, AreToldApartFromOrdinaryFailures) {
    EXPECT_EQ(device_error_code(EROFS, FileAccess::write), DEVICE_WRITE_PROTECTED);
    EXPECT_EQ(device_error_code(ENOMEDIUM, FileAccess::read), DEVICE_NOT_READY);
    EXPECT_EQ(device_error_code(ENODEV, FileAccess::write), DEVICE_NOT_READY);
    EXPECT_EQ(device_error_code(EIO, FileAccess::read), DEVICE_READ_FAULT);
    EXPECT_EQ(device_error_code(EIO, FileAccess::write), DEVICE_WRITE_FAULT);
    for (int ordinary : {ENOENT, EACCES, ENOSPC, EEXIST, EISDIR}) {
        EXPECT_EQ(device_error_code(ordinary, FileAccess::write), -1) << ordinary;
    }
}

// A directory of files of every kind the search meets, as the current directory, with
// drive D mapped to it and drive E mapped to a directory that does not exist.
class DirSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = fs::current_path();
        root_ = test_temp_directory() / ("astrivel-search-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "images" / "SUBDIR.IMG");
        fs::current_path(root_);
        setenv("ASTRIVEL_DRIVE_D", (root_ / "images").c_str(), 1);
        setenv("ASTRIVEL_DRIVE_E", (root_ / "not-mounted").c_str(), 1);
        unsetenv("ASTRIVEL_DRIVE_F");
        plat_set_device_error_handler(record);
        device_codes().clear();
    }
    void TearDown() override {
        plat_set_device_error_handler(nullptr);
        fs::current_path(previous_);
        fs::remove_all(root_);
        unsetenv("ASTRIVEL_DRIVE_D");
        unsetenv("ASTRIVEL_DRIVE_E");
    }
    static std::vector<int>& device_codes() {
        static std::vector<int> codes;
        return codes;
    }
    static void record(int code) { device_codes().push_back(code); }
    void make(const std::string& name, size_t size = 10) {
        std::ofstream(root_ / "images" / name) << std::string(size, 'x');
    }
    // Every name a search finds, in the order found.
    static std::vector<std::string> found_names(const std::string& pattern, int& result) {
        std::vector<std::string> names;
        DirSearch search;
        FoundFile found;
        result = plat_find_first(pattern, search, found);
        for (int r = result; r == 0; r = plat_find_next(search, found)) {
            names.push_back(found.name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path previous_;
    fs::path root_;
};

TEST_F(DirSearchTest, FindsOrdinaryFilesOnlyAndFollowsLinksToFiles) {
    make("M42.IMG", 31872);
    make("dark 1.img");
    make(".hidden.img");
    make("m42_2024_01_05.img");
    fs::create_symlink("M42.IMG", root_ / "images" / "LINK.IMG");
    fs::create_symlink("gone.img", root_ / "images" / "DANGLING.IMG");
    fs::create_symlink("SUBDIR.IMG", root_ / "images" / "DIRLINK.IMG");
    make("locked.img");
    fs::permissions(root_ / "images" / "locked.img", fs::perms::none);
    int result = -1;
    EXPECT_EQ(found_names("D:\\*.IMG", result),
              (std::vector<std::string>{"LINK.IMG", "M42.IMG", "dark 1.img", "locked.img",
                                        "m42_202~.img"}));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(device_codes().empty());
}

TEST_F(DirSearchTest, GivesTheFilesDateTimeSizeAndPath) {
    make("M42.IMG", 31872);
    const fs::path file = root_ / "images" / "M42.IMG";
    struct tm local = {};
    local.tm_year = 2025 - 1900, local.tm_mon = 11, local.tm_mday = 21;
    local.tm_hour = 23, local.tm_min = 58, local.tm_sec = 31, local.tm_isdst = -1;
    const time_t when = mktime(&local);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    DirSearch search;
    FoundFile found;
    ASSERT_EQ(plat_find_first("d:\\m42.*", search, found), 0);
    EXPECT_EQ(found.date, dos_pack_date(2025, 12, 21));
    EXPECT_EQ(found.time, dos_pack_time(23, 58, 30));
    EXPECT_EQ(found.size, 31872u);
    EXPECT_EQ(fs::path(found.host_path), file);
    EXPECT_EQ(plat_find_next(search, found), DOS_NO_MORE_FILES);
}

TEST_F(DirSearchTest, FailuresGiveTheirDosNumbersAndDeviceErrors) {
    make("M42.IMG");
    int result = 0;
    EXPECT_TRUE(found_names("D:\\*.FIT", result).empty());
    EXPECT_EQ(result, DOS_FILE_NOT_FOUND);
    EXPECT_EQ(plat_system_error(), ENOENT);
    found_names(".\\NOSUCH\\*.*", result);
    EXPECT_EQ(result, DOS_PATH_NOT_FOUND);
    EXPECT_TRUE(device_codes().empty());
    found_names("E:\\*.*", result);
    found_names("F:\\*.*", result);
    EXPECT_EQ(result, DOS_PATH_NOT_FOUND);
    EXPECT_EQ(device_codes(), (std::vector<int>{DEVICE_NOT_READY, DEVICE_UNKNOWN_UNIT}));
}

TEST_F(DirSearchTest, DrivesHaveFreeSpaceAndTheCurrentOneIsFound) {
    EXPECT_GT(plat_free_space_kb(0), 0);
    EXPECT_GT(plat_free_space_kb(4), 0);  // D
    EXPECT_EQ(plat_free_space_kb(5), -1); // E: its directory is missing
    EXPECT_EQ(plat_free_space_kb(6), -1); // F: not mapped
    // A host directory: the space of its own file system (/proc has none to give).
    EXPECT_EQ(plat_directory_free_space_kb("/proc/"), 0);
    EXPECT_EQ(plat_directory_free_space_kb((root_ / "missing/").string()), -1);
    EXPECT_EQ(plat_current_drive(), 0);
    fs::current_path(root_ / "images");
    EXPECT_EQ(plat_current_drive(), 4);
}

TEST_F(DirSearchTest, DirectoriesAreMadeAndFailuresRecorded) {
    EXPECT_EQ(plat_make_directory("DATA1221"), 0);
    EXPECT_TRUE(fs::is_directory(root_ / "DATA1221"));
    EXPECT_EQ(plat_make_directory("data1221"), EEXIST);
    EXPECT_EQ(plat_system_error(), EEXIST);
    EXPECT_EQ(plat_make_directory("D:\\NEW"), 0);
    EXPECT_TRUE(fs::is_directory(root_ / "images" / "NEW"));
    EXPECT_NE(plat_make_directory("E:\\NEW"), 0);
    EXPECT_EQ(device_codes(), (std::vector<int>{DEVICE_NOT_READY}));
}

TEST_F(DirSearchTest, SavingReplacesOnlyWhenEverythingIsWritten) {
    const std::string old_content(31872, 'o');
    std::ofstream(root_ / "OLD.IMG") << old_content;
    EXPECT_TRUE(plat_file_exists("old.img"));
    EXPECT_FALSE(plat_file_exists("D:"));
    EXPECT_EQ(plat_save_file("OLD.IMG", "new", 3), 0);
    std::ifstream in(root_ / "OLD.IMG");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
    // Creating a new file leaves one that exists alone.
    EXPECT_EQ(plat_create_file((root_ / "OLD.IMG").string(), "newer", 5), EEXIST);
    EXPECT_EQ(plat_create_file((root_ / "NEW.IMG").string(), "x", 1), 0);
    EXPECT_EQ(plat_create_file((root_ / "NEW.IMG").string(), "y", 1), EEXIST);
    fs::remove(root_ / "NEW.IMG");
    // A directory in the file's place: nothing is written, nothing is left behind.
    fs::create_directories(root_ / "ADIR");
    EXPECT_NE(plat_save_file("ADIR", "x", 1), 0);
    EXPECT_TRUE(fs::is_directory(root_ / "ADIR"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ADIR", "OLD.IMG", "images"}));
}

} // namespace
