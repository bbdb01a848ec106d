// The directory in which a test process keeps the files its tests make. It is made new for
// each process (mkdtemp, under TMPDIR or /tmp), so a path in it can never be one that an
// earlier run, of this user or another, left behind; and it goes, with everything in it,
// when the process ends. Names inside it need not be told apart by the process.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct TestTempDirectory {
    std::filesystem::path path;
    pid_t owner = getpid();

    TestTempDirectory() {
        std::string name = (std::filesystem::temp_directory_path() / "astrivel-test-XXXXXX");
        if (mkdtemp(name.data()) == nullptr) {
            std::fprintf(stderr, "cannot make a directory %s: %s\n", name.c_str(),
                         std::strerror(errno));
            std::abort();
        }
        // Open to others as /tmp is: as root a test runs the program as a user made for it,
        // who must reach the test's own directory inside this one.
        chmod(name.c_str(), 0755);
        path = name;
    }
    ~TestTempDirectory() {
        if (getpid() != owner) {
            return; // a child of a test that ends with exit: the directory is its parent's
        }
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

inline const std::filesystem::path& test_temp_directory() {
    static const TestTempDirectory directory;
    return directory.path;
}
