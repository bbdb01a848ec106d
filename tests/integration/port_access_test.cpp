// A user who may not open the camera's port (not in the dialout group) is told which
// device failed, the system's reason and the fix, on standard error and in the status
// list. Root may open anything, so as root the program runs as a user made for the test.
#include "program_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace {

// A system user that exists for the length of a test.
struct TestUser {
    std::string name = "astrivel-test-" + std::to_string(getpid());
    RunAs as;
    bool made = false;

    bool make() {
        const std::string command = "useradd --system --no-create-home --shell /usr/sbin/nologin " +
                                    name + " >/dev/null 2>&1";
        made = std::system(command.c_str()) == 0;
        const passwd* entry = made ? getpwnam(name.c_str()) : nullptr;
        if (entry == nullptr) {
            return false;
        }
        as = {entry->pw_uid, entry->pw_gid};
        return true;
    }
    ~TestUser() {
        if (made) {
            const std::string command = "userdel " + name + " >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "could not remove the test user %s\n", name.c_str());
            }
        }
    }
};

// The line of the screen after the one that holds the text; empty when there is none.
std::string line_after(const std::string& screen, const std::string& text) {
    const size_t at = screen.find(text);
    const size_t start = at == std::string::npos ? at : screen.find('\n', at);
    if (start == std::string::npos) {
        return "";
    }
    return screen.substr(start + 1, screen.find('\n', start + 1) - start - 1);
}

TEST(PortAccess, AUserWhoMayNotOpenThePortIsToldWhyAndHowToFixIt) {
    const auto dir = make_run_directory("port_access");
    // The port as the system keeps /dev/ttyS0 for users outside dialout: not theirs to open.
    const auto port = dir / "ttyS0";
    std::ofstream(port).close();
    std::filesystem::permissions(port, std::filesystem::perms::none);
    TestUser user;
    if (geteuid() == 0) {
        if (!user.make()) {
            GTEST_SKIP() << "running as root, and useradd could not make an unprivileged user";
        }
        ASSERT_EQ(chown(dir.c_str(), user.as.uid, user.as.gid), 0);
    }
    // The start, then a Grab against the same port.
    const ProgramRun run =
        finish_program(start_program(dir,
                                     "key Enter\ndump first.txt\nkey Enter\n"
                                     "text g\ntext 0.1\\r\ndump grab.txt\nkey Enter\ntext q\n",
                                     {{"ASTRIVEL_COM1", port.string()}}, user.as));
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    const std::string said = "astrivel: cannot open COM1 (" + port.string() +
                             "): Permission denied. Add yourself to the dialout group";
    EXPECT_NE(run.errors.find(said), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find(said), run.errors.rfind(said)) << "said more than once";
    const std::string screen = read_text(dir / "first.txt");
    EXPECT_NE(screen.find("Permission denied; join group dialout, then log in again"),
              std::string::npos)
        << screen;
    // The alerts of the start and of the Grab say why the port could not be used, on the
    // line after their own text (the device path is left to the report).
    const std::string why = "COM1: Permission denied; join group dialout, then log in again";
    EXPECT_NE(line_after(screen, "the correct COM port.").find(why), std::string::npos) << screen;
    const std::string grab = read_text(dir / "grab.txt");
    EXPECT_NE(line_after(grab, "TIME OUT").find(why), std::string::npos) << grab;
}

} // namespace
