// Saving onto media that refuse it: a directory the user may not write, a read-only file
// system and a full one. Each case runs in a child process, so that its change of user ends
// with it, the file systems in a mount namespace of the child's own, so that its mounts do;
// a case the machine cannot set up is skipped with the reason.
#include "core/settings.h"
#include "imagefile/image_io.h"
#include "imagefile_fixture.h"

#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using namespace imagefile_test;
namespace fs = std::filesystem;

constexpr const char* SKIP_MARK = "SKIP: ";

bool write_file(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

// Gives this process mounts of its own. An ordinary user has them in a user namespace of its
// own, in which it is root, where the system lets ordinary users have one. False (errno set)
// where it does not.
bool own_mount_namespace() {
    if (unshare(CLONE_NEWNS) != 0) {
        const std::string uid = std::to_string(geteuid());
        const std::string gid = std::to_string(getegid());
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            !write_file("/proc/self/setgroups", "deny") ||
            !write_file("/proc/self/uid_map", "0 " + uid + " 1") ||
            !write_file("/proc/self/gid_map", "0 " + gid + " 1")) {
            return false;
        }
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs body in a child process, with mounts of its own when asked, and returns what it
// returned (or the skip reason).
std::string in_child(bool own_mounts, const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        return std::string(SKIP_MARK) + "no pipe";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        std::string out;
        if (own_mounts && !own_mount_namespace()) {
            out = std::string(SKIP_MARK) + "no mount namespace: " + std::strerror(errno);
        } else {
            out = body();
        }
        const ssize_t written = write(pipe_fds[1], out.data(), out.size());
        _exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    close(pipe_fds[1]);
    std::string out;
    char chunk[512];
    ssize_t n;
    while ((n = read(pipe_fds[0], chunk, sizeof chunk)) > 0) {
        out.append(chunk, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

class SavingOntoMedia : public ImageFileTest {
  protected:
    void SetUp() override {
        ImageFileTest::SetUp();
        const std::string bytes = image_file_bytes(sample_header(), 3);
        std::memcpy(ImageBuffer, bytes.data(), IMAGE_PIXELS);
        data_buffer.data_present = data_buffer.new_data = 1;
        std::strcpy(data_buffer.note, "new picture");
        std::strcpy(data_buffer.name, "SAVED0");
        fs::create_directories(root_ / "MEDIUM");
        std::strcpy(settings.Path, "MEDIUM\\");
    }
    const std::string old_file = image_file_bytes(sample_header(), 1);

    // Saves over MEDIUM/M42.IMG (answering the replace warning with Yes) and tells what the
    // user saw, what is left in the directory and what the data-buffer line shows.
    std::string save_and_describe() {
        type_keys("M42.IMG\ry\r");
        save_image_command();
        std::string out;
        for (const std::string& alert : alerts()) {
            out += "alert: " + alert + "\n";
        }
        out += read_bytes(root_ / "MEDIUM" / "M42.IMG") == old_file ? "old file intact\n"
                                                                    : "old file changed\n";
        for (const auto& entry : fs::directory_iterator(root_ / "MEDIUM")) {
            out += "entry: " + entry.path().filename().string() + "\n";
        }
        out += data_buffer.new_data == 1 ? "still new data\n" : "marked saved\n";
        out += std::string("name: ") + data_buffer.name + "\n";
        return out;
    }
    bool mount_tmpfs(const char* options) {
        return mount("tmpfs", (root_ / "MEDIUM").c_str(), "tmpfs", 0, options) == 0;
    }
    static std::string failed_as(const std::string& error) {
        return "alert: An Error occurred while Saving \"MEDIUM\\M42.IMG\". Error:" + error +
               "\nold file intact\nentry: M42.IMG\nstill new data\nname: SAVED0\n";
    }
    // A case the child could not set up is skipped, any other compared: a skip here ends
    // only this function, so nothing of the test may come after it.
    static void expect_result(const std::string& result, const std::string& expected) {
        if (result.rfind(SKIP_MARK, 0) == 0) {
            GTEST_SKIP() << result.substr(std::strlen(SKIP_MARK));
        }
        EXPECT_EQ(result, expected);
    }
};

TEST_F(SavingOntoMedia, ADirectoryTheUserMayNotWriteKeepsItsFile) {
    write_bytes(root_ / "MEDIUM" / "M42.IMG", old_file);
    fs::permissions(root_ / "MEDIUM", fs::perms::owner_read | fs::perms::owner_exec |
                                          fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    // The change of user ends with the child; no mounts.
    const std::string result = in_child(false, [this] {
        if (geteuid() == 0) {
            // As root every directory is writable: save as the unprivileged user instead.
            const passwd* nobody = getpwnam("nobody");
            const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
            const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
                return std::string(SKIP_MARK) + "cannot become an unprivileged user";
            }
        }
        return save_and_describe();
    });
    fs::permissions(root_ / "MEDIUM", fs::perms::owner_all);
    expect_result(result, failed_as("Permission denied"));
}

TEST_F(SavingOntoMedia, AReadOnlyFileSystemIsWriteProtected) {
    const std::string result = in_child(true, [this] {
        if (!mount_tmpfs("size=256k")) {
            return std::string(SKIP_MARK) + "cannot mount a file system: " + std::strerror(errno);
        }
        write_bytes(root_ / "MEDIUM" / "M42.IMG", old_file);
        if (mount("tmpfs", (root_ / "MEDIUM").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) !=
            0) {
            return std::string(SKIP_MARK) + "cannot make it read-only: " + std::strerror(errno);
        }
        return save_and_describe();
    });
    expect_result(result, failed_as("Write Protected"));
}

TEST_F(SavingOntoMedia, AFullFileSystemKeepsTheOldFileAndLeavesNothingBehind) {
    const std::string result = in_child(true, [this] {
        // Room for the old file and a little more, not for a second one.
        if (!mount_tmpfs("size=40k")) {
            return std::string(SKIP_MARK) + "cannot mount a file system: " + std::strerror(errno);
        }
        write_bytes(root_ / "MEDIUM" / "M42.IMG", old_file);
        if (read_bytes(root_ / "MEDIUM" / "M42.IMG") != old_file) {
            return std::string(SKIP_MARK) + "the small file system does not hold one image";
        }
        return save_and_describe();
    });
    expect_result(result, failed_as("No space left on device"));
}

TEST_F(SavingOntoMedia, AMissingMediumIsADriveNotReady) {
    setenv("ASTRIVEL_DRIVE_A", (root_ / "not-mounted").c_str(), 1);
    std::strcpy(settings.Path, "A:\\");
    type_keys("M42.IMG\r");
    save_image_command();
    unsetenv("ASTRIVEL_DRIVE_A");
    EXPECT_EQ(alerts(), (std::vector<std::string>{"An Error occurred while Saving "
                                                  "\"A:\\M42.IMG\". Error:Drive not Ready"}));
    EXPECT_EQ(data_buffer.new_data, 1);
    EXPECT_STREQ(data_buffer.name, "SAVED0");
}

} // namespace
