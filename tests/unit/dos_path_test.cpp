#include "platform/dos_path.h"
#include "tests/test_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

class DosPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        root_ = test_temp_directory() / ("astrivel-dos-" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "cwd" / "Data1221");
        std::filesystem::create_directories(root_ / "d-drive" / "DATA");
        std::ofstream(root_ / "cwd" / "Data1221" / "Img1.st") << "x";
        std::filesystem::current_path(root_ / "cwd");
        setenv("ASTRIVEL_DRIVE_D", (root_ / "d-drive").c_str(), 1);
        unsetenv("ASTRIVEL_DRIVE_E");
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(root_);
        unsetenv("ASTRIVEL_DRIVE_D");
    }
    std::filesystem::path previous_;
    std::filesystem::path root_;
};

TEST_F(DosPathTest, RelativePathsStayInTheCurrentDirectory) {
    std::string host;
    ASSERT_TRUE(dos_to_host_path(".\\", host));
    EXPECT_EQ(host, "./");
    ASSERT_TRUE(dos_to_host_path(".\\NEW.ST", host));
    EXPECT_EQ(host, "NEW.ST");
    // Existing names match without regard to case; new names keep what was typed.
    ASSERT_TRUE(dos_to_host_path("DATA1221\\IMG1.ST", host));
    EXPECT_EQ(host, "Data1221/Img1.st");
    ASSERT_TRUE(dos_to_host_path("data1221\\", host));
    EXPECT_EQ(host, "Data1221/");
    ASSERT_TRUE(dos_to_host_path("\\DATA1221\\NEW", host));
    EXPECT_EQ(host, "Data1221/NEW");
}

// A path with a slash and no drive letter is the host's: taken as typed, case and all.
TEST_F(DosPathTest, HostPathsAreTakenAsTyped) {
    std::string host;
    for (const char* path : {"/home/Me/images/M42", "data1221/IMG1.ST", "../Up/", "./x/y"}) {
        EXPECT_TRUE(is_host_path(path)) << path;
        ASSERT_TRUE(dos_to_host_path(path, host));
        EXPECT_EQ(host, path);
    }
    // A drive letter keeps the DOS reading, slashes or not.
    EXPECT_FALSE(is_host_path("d:/data/"));
    ASSERT_TRUE(dos_to_host_path("d:/data/", host));
    EXPECT_EQ(host, (root_ / "d-drive" / "DATA").string() + "/");
    EXPECT_FALSE(is_host_path("DATA1221\\IMG1.ST"));
}

TEST_F(DosPathTest, DriveLettersUseTheirMappedDirectories) {
    std::string host;
    ASSERT_TRUE(dos_to_host_path("d:\\data\\", host));
    EXPECT_EQ(host, (root_ / "d-drive" / "DATA").string() + "/");
    ASSERT_TRUE(dos_to_host_path("D:", host));
    EXPECT_EQ(host, (root_ / "d-drive").string());
    EXPECT_FALSE(dos_to_host_path("E:\\IMAGE.ST", host)); // not mapped: unknown drive
    EXPECT_EQ(dos_path_drive("e:x"), 'E');
    EXPECT_EQ(dos_path_drive(".\\"), 0);
}

} // namespace
