#include "platform/text_file.h"

#include <cstdio>

struct TextFile {
    std::FILE* stream = nullptr;
};

TextFile* plat_create_text_file(const std::string& host_path) {
    std::FILE* stream = std::fopen(host_path.c_str(), "w");
    if (stream == nullptr) {
        return nullptr;
    }
    return new TextFile{stream};
}

bool plat_write_text(TextFile* file, const char* text) {
    if (file == nullptr) {
        return false;
    }
    return std::fputs(text, file->stream) >= 0 && std::fflush(file->stream) == 0;
}

void plat_close_text_file(TextFile* file) {
    if (file == nullptr) {
        return;
    }
    std::fclose(file->stream);
    delete file;
}
