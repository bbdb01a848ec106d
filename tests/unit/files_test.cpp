// Replacing and reading files on the host: permissions, symbolic links, failures that leave
// the old file, and things that are not regular files.
#include "platform/files.h"
#include "tests/test_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t NO_LIMIT = 1 << 20;

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = test_temp_directory() /
               ("astrivel-files-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        saved_umask_ = umask(022);
    }
    void TearDown() override {
        umask(saved_umask_);
        fs::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static void put(const std::string& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string get(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static int replace(const std::string& file, const std::string& text) {
        return plat_replace_file(file, text.data(), text.size());
    }
    static mode_t mode_of(const std::string& file) {
        struct stat st {};
        EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
        return st.st_mode & 07777;
    }
    // The names in a directory, to show that no temporary file is left behind.
    static std::vector<std::string> names_in(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
    mode_t saved_umask_ = 022;
};

TEST_F(FilesTest, ANewFileGetsTheUsualModeAndTheUmaskStays) {
    for (const mode_t mask : {022, 027, 077}) {
        SCOPED_TRACE(mask);
        const std::string file = path("new" + std::to_string(mask));
        umask(mask);
        ASSERT_EQ(replace(file, "new\n"), 0);
        EXPECT_EQ(get(file), "new\n");
        EXPECT_EQ(mode_of(file), 0666 & ~mask);
        EXPECT_EQ(umask(mask), mask);
    }
}

TEST_F(FilesTest, AReplacedFileKeepsItsModeWhateverTheUmask) {
    const std::string file = path("kept");
    for (const mode_t mode : {0600, 0640, 0664, 0604}) {
        SCOPED_TRACE(mode);
        put(file, "old");
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        umask(077);
        ASSERT_EQ(replace(file, "newer"), 0);
        EXPECT_EQ(get(file), "newer");
        EXPECT_EQ(mode_of(file), mode);
    }
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"kept"});
}

struct LinkCase {
    const char* name;
    const char* link_target; // what astrivel.cfg points to
    const char* real_file;   // the file that is to receive the bytes (relative to the dir)
    bool chained;            // astrivel.cfg -> second.lnk -> link_target
};

class LinkTest : public FilesTest, public ::testing::WithParamInterface<LinkCase> {};

// The link stays a link to the same place, the file it points to gets the bytes, and the
// temporary file was made beside that file (it is gone from both directories).
TEST_P(LinkTest, TheFileTheLinkPointsToIsReplaced) {
    const LinkCase& c = GetParam();
    fs::create_directories(dir_ / "real");
    if (std::string(c.name) != "dangling")
        put(path(c.real_file), "old");
    std::string target = c.link_target;
    if (target.rfind("ABS/", 0) == 0)
        target = path(target.substr(4));
    const std::string link = path("astrivel.cfg");
    if (c.chained) {
        fs::create_symlink(target, dir_ / "second.lnk");
        fs::create_symlink("second.lnk", link);
    } else {
        fs::create_symlink(target, link);
    }
    const auto top_before = names_in(dir_);

    ASSERT_EQ(replace(link, "new"), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(get(path(c.real_file)), "new");
    EXPECT_EQ(names_in(dir_), top_before);
    EXPECT_EQ(names_in(dir_ / "real"), std::vector<std::string>{fs::path(c.real_file).filename()});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkTest,
    ::testing::Values(LinkCase{"relative", "real/settings.cfg", "real/settings.cfg", false},
                      LinkCase{"absolute", "ABS/real/settings.cfg", "real/settings.cfg", false},
                      LinkCase{"chain", "real/settings.cfg", "real/settings.cfg", true},
                      LinkCase{"dangling", "real/later.cfg", "real/later.cfg", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilesTest, ALinkLoopIsAnErrorAndCreatesNothing) {
    fs::create_symlink("b", dir_ / "a");
    fs::create_symlink("a", dir_ / "b");
    EXPECT_EQ(replace(path("a"), "x"), ELOOP);
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a", "b"}));
}

// What is not a regular file is left exactly as it is, for root too.
TEST_F(FilesTest, WhatIsNotARegularFileIsNotReplaced) {
    fs::create_directories(dir_ / "folder");
    put(path("folder/inside"), "kept");
    EXPECT_EQ(replace(path("folder"), "x"), EISDIR);
    EXPECT_EQ(get(path("folder/inside")), "kept");

    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(replace(path("fifo"), "x"), ENOTSUP);
    EXPECT_TRUE(fs::is_fifo(path("fifo")));

    fs::create_symlink("/dev/null", dir_ / "device");
    EXPECT_EQ(replace(path("device"), "x"), ENOTSUP);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"device", "fifo", "folder"}));
}

// A write that fails part way (here at the file size limit, which binds root as well) leaves
// the old file and no temporary file.
TEST_F(FilesTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    const std::string file = path("data");
    put(file, "the old contents");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(10000, 'x');
    const int error = replace(file, big);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(plat_error_text(error), "File too large");
    EXPECT_EQ(get(file), "the old contents");
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"data"});
}

// A file this user may not write is not replaced, though its directory would allow it. Root
// may write any file, so the check runs as an ordinary user in a child process.
TEST_F(FilesTest, AReadOnlyFileIsNotReplaced) {
    const std::string file = path("locked");
    put(file, "old");
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(255);
        _exit(replace(file, "new"));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EACCES);
    EXPECT_EQ(get(file), "old");
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"locked"});
}

TEST_F(FilesTest, ReadingTakesOnlyARegularFileWithinTheLimit) {
    put(path("exact"), std::string(100, 'a'));
    put(path("longer"), std::string(101, 'a'));
    fs::create_directories(dir_ / "folder");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0); // no writer: opening it would wait
    fs::create_symlink("/dev/zero", dir_ / "zero");   // endless: reading it would not end
    fs::create_symlink("exact", dir_ / "link");
    struct Case {
        const char* name;
        int error;
        size_t size;
    };
    for (const Case& c : {Case{"exact", 0, 100}, Case{"link", 0, 100}, Case{"longer", EFBIG, 0},
                          Case{"folder", EISDIR, 0}, Case{"fifo", ENOTSUP, 0},
                          Case{"zero", ENOTSUP, 0}, Case{"missing", ENOENT, 0}}) {
        SCOPED_TRACE(c.name);
        std::string text = "left over";
        EXPECT_EQ(plat_read_file(path(c.name), 100, text), c.error);
        EXPECT_EQ(text.size(), c.size);
    }
}

// A save stopped inside its write (here by the signal of the file size limit) holds its
// temporary file: another save into the directory leaves it alone. Once the save is killed
// (SIGKILL, as a program is ended outright) the old file is whole, the temporary file is
// left behind, and the next save into the directory removes it.
TEST_F(FilesTest, ASaveKilledMidwayLeavesATemporaryFileThatTheNextSaveRemoves) {
    const std::string file = path("M42");
    put(file, "old");
    const pid_t child = fork();
    if (child == 0) {
        const rlimit small{4096, 4096};
        struct sigaction stop {};
        stop.sa_handler = [](int) { raise(SIGSTOP); };
        if (setrlimit(RLIMIT_FSIZE, &small) != 0 || sigaction(SIGXFSZ, &stop, nullptr) != 0)
            _exit(255);
        _exit(replace(file, std::string(31872, 'n')));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    const std::vector<std::string> during = names_in(dir_);
    ASSERT_EQ(during.size(), 2u);
    const std::string temp = during[0];
    EXPECT_TRUE(is_save_temp_name(temp)) << temp;
    EXPECT_EQ(temp.rfind(".M42.astrivel-save-", 0), 0u) << temp;
    EXPECT_EQ(fs::file_size(dir_ / temp), 4096u);

    ASSERT_EQ(replace(path("M31"), "other"), 0);
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{temp, "M31", "M42"}));

    ASSERT_EQ(kill(child, SIGKILL), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(get(file), "old");
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{temp, "M31", "M42"}));
    ASSERT_EQ(plat_create_file(path("M51"), "new", 3), 0);
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"M31", "M42", "M51"}));
}

// A clean-up removes only what is unmistakably a temporary file of a save that has ended:
// of its own naming, a regular file of this user, and not locked by a save in progress. A
// FIFO of such a name is not even opened (an open would be seen by the watch on it).
TEST_F(FilesTest, OnlyTheProgramsOwnStaleTemporaryFilesAreRemoved) {
    const std::vector<std::string> not_ours = {
        "M42.Ab12Cd",                 // the earlier naming, which a user's file may have
        "M42.astrivel-save-Ab12Cd",   // not hidden
        ".M42.astrivel-save-Ab12C",   // five characters
        ".M42.astrivel-save-Ab12Cd7", // seven
        ".M42.astrivel-save-Ab_2Cd",  // not a letter or digit
        ".astrivel-save-Ab12Cd",      // no target name
    };
    for (const std::string& name : not_ours) {
        EXPECT_FALSE(is_save_temp_name(name)) << name;
        put(path(name), "the user's");
    }
    const std::string stale = ".M42.astrivel-save-Ab12Cd";
    const std::string live = ".M31.astrivel-save-Zz99Yy";
    const std::string folder = ".M51.astrivel-save-Qq11Ww";
    const std::string link = ".M52.astrivel-save-Qq11Ww";
    const std::string foreign = ".M63.astrivel-save-Rr22Xx";
    const std::string fifo = ".M27.astrivel-save-Ff33Gg";
    const std::string read_only = ".M45.astrivel-save-Pp44Hh"; // a save under umask 0222
    put(path(stale), "left by a killed save");
    put(path(read_only), "left by a killed save");
    fs::permissions(dir_ / read_only,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    put(path(live), "being written");
    const int live_fd = open(path(live).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live_fd, 0);
    ASSERT_EQ(flock(live_fd, LOCK_EX | LOCK_NB), 0);
    fs::create_directories(dir_ / folder);
    put(path("target"), "the user's");
    fs::create_symlink("target", dir_ / link);
    put(path(foreign), "another user's");
    // Given to nobody, unless this is nobody (whose chown to itself succeeds).
    struct stat foreign_st {};
    const bool other_owner = chown(path(foreign).c_str(), 65534, 65534) == 0 &&
                             stat(path(foreign).c_str(), &foreign_st) == 0 &&
                             foreign_st.st_uid != geteuid();
    ASSERT_EQ(mkfifo(path(fifo).c_str(), 0600), 0);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, path(fifo).c_str(), IN_OPEN), 0);

    ASSERT_EQ(replace(path("NEW"), "x"), 0);
    close(live_fd);
    char event[sizeof(inotify_event) + NAME_MAX + 1];
    EXPECT_LT(read(watch, event, sizeof event), 0) << "the FIFO was opened";
    close(watch);
    std::vector<std::string> expected = not_ours;
    for (const std::string& name :
         {live, folder, link, fifo, std::string("NEW"), std::string("target")})
        expected.push_back(name);
    if (other_owner)
        expected.push_back(foreign);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir_), expected);
    EXPECT_EQ(get(path("target")), "the user's");
}

TEST_F(FilesTest, AFileReadsBackAsWritten) {
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += static_cast<char>(i * 7);
    ASSERT_EQ(replace(path("binary"), bytes), 0);
    std::string text;
    ASSERT_EQ(plat_read_file(path("binary"), NO_LIMIT, text), 0);
    EXPECT_EQ(text, bytes);
}

} // namespace
