// The configuration reader takes a hand-editable file: any bytes in astrivel.cfg must leave
// valid settings. Each input is written to the file and read through the program's own file
// reading; what reads as valid is saved, and the saved file reads again the same.
#include "core/config.h"
#include "core/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

char work_dir[64] = "";

void remove_work_directory() {
    const std::string file = std::string(work_dir) + "/" + CONFIG_FILE_NAME;
    std::remove(file.c_str());
    rmdir(work_dir);
}

// A directory of its own, in memory where there is such a file system, so that the flush of
// each save costs nothing; it is removed when the fuzzer ends.
const char* work_directory() {
    if (work_dir[0] != '\0') {
        return work_dir;
    }
    std::snprintf(work_dir, sizeof work_dir, "/dev/shm/astrivel-fuzz-config-XXXXXX");
    if (mkdtemp(work_dir) == nullptr) {
        std::snprintf(work_dir, sizeof work_dir, "/tmp/astrivel-fuzz-config-XXXXXX");
        if (mkdtemp(work_dir) == nullptr) {
            std::perror("fuzz_config: work directory");
            std::abort();
        }
    }
    std::atexit(remove_work_directory);
    return work_dir;
}

// The program reads and writes its file in the current directory; the fuzzer's own paths
// are relative to the directory it started in, so the input runs in the work directory and
// the directory is given back after it.
struct InWorkDirectory {
    int previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    InWorkDirectory() {
        if (previous < 0 || chdir(work_directory()) != 0) {
            std::perror("fuzz_config: work directory");
            std::abort();
        }
    }
    ~InWorkDirectory() {
        if (fchdir(previous) != 0) {
            std::abort();
        }
        close(previous);
    }
};

void put_file(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(CONFIG_FILE_NAME, "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror("fuzz_config: astrivel.cfg");
        std::abort();
    }
}

bool texts_terminated() {
    return std::memchr(settings.Path, '\0', sizeof settings.Path) != nullptr &&
           std::memchr(settings.File_filter, '\0', sizeof settings.File_filter) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const InWorkDirectory in_work_directory;
    put_file(data, size);
    const int result = read_config();
    if (!texts_terminated() || settings.File_filter[0] == '\0') {
        std::abort();
    }
    if (result == 1) {
        // What was read is written back in the same form and reads again the same.
        const std::string read = format_config();
        write_config();
        if (config_write_error() != 0 || read_config() != 1 || format_config() != read) {
            std::abort();
        }
    } else if (result != 0) {
        std::abort();
    }
    return 0;
}
