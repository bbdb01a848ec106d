#include "platform/text_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

struct TextFile {
    std::FILE* stream = nullptr;
};

namespace {

// The directory entry of a new file reaches the disk with its directory.
void sync_directory_of(const std::string& host_path) {
    const size_t slash = host_path.rfind('/');
    const std::string dir =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : host_path.substr(0, slash));
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

TextFile* plat_create_text_file(const std::string& host_path, int& error) {
    std::FILE* stream = std::fopen(host_path.c_str(), "w");
    if (stream == nullptr) {
        error = errno;
        return nullptr;
    }
    error = 0;
    sync_directory_of(host_path);
    return new TextFile{stream};
}

// Each write is handed to the system and then to the disk before it returns: the file holds
// every text written, whatever happens to the program or the machine afterwards.
int plat_write_text(TextFile* file, const char* text) {
    if (file == nullptr) {
        return EBADF;
    }
    errno = 0;
    if (std::fputs(text, file->stream) >= 0 && std::fflush(file->stream) == 0 &&
        fsync(fileno(file->stream)) == 0) {
        return 0;
    }
    return errno != 0 ? errno : EIO;
}

void plat_close_text_file(TextFile* file) {
    if (file == nullptr) {
        return;
    }
    std::fclose(file->stream);
    delete file;
}
