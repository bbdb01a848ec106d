#include "platform/headless.h"

#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

struct Headless {
    int fd = -1;
    bool from_string = false;
    bool ended = false;
    std::string buffer;
};

Headless state = {};

bool write_text_file(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        std::fprintf(stderr, "headless: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void type_text(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            kbd_push(static_cast<uint8_t>(c), 0);
            continue;
        }
        const char e = text[++i];
        switch (e) {
        case 'e': kbd_push(KEY_ESC, 0x01); break;
        case 'r': kbd_push(KEY_ENTER, 0x1C); break;
        case 'n': kbd_push(KEY_ENTER, 0x1C); break;
        case 't': kbd_push(KEY_TAB, 0x0F); break;
        case 'b': kbd_push(KEY_BACKSPACE, 0x0E); break;
        case 'x':
            if (i + 2 < text.size() + 0 && hex_value(text[i + 1]) >= 0 &&
                hex_value(text[i + 2]) >= 0) {
                kbd_push(static_cast<uint8_t>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])),
                         0);
                i += 2;
            }
            break;
        default: kbd_push(static_cast<uint8_t>(e), 0); break;
        }
    }
}

// Takes the next complete line out of the buffer.
bool next_line(std::string& line) {
    const size_t end = state.buffer.find('\n');
    if (end == std::string::npos) {
        if (state.ended && !state.buffer.empty()) {
            line = state.buffer;
            state.buffer.clear();
            return true;
        }
        return false;
    }
    line = state.buffer.substr(0, end);
    state.buffer.erase(0, end + 1);
    return true;
}

// Reads more of the script, waiting up to timeout_ms; sets ended at the end of it.
void read_more(uint32_t timeout_ms) {
    if (state.ended || state.fd < 0) {
        state.ended = true;
        return;
    }
    pollfd p{state.fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(timeout_ms));
    if (ready <= 0) {
        return;
    }
    char chunk[4096];
    const ssize_t got = read(state.fd, chunk, sizeof chunk);
    if (got > 0) {
        state.buffer.append(chunk, static_cast<size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        state.ended = true;
    }
}

bool headless_open() {
    if (state.from_string) {
        return true;
    }
    const char* path = std::getenv("ASTRIVEL_KEYS");
    if (path != nullptr && *path != '\0') {
        state.fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (state.fd < 0) {
            std::fprintf(stderr, "headless: cannot open key script %s: %s\n", path,
                         std::strerror(errno));
            return false;
        }
    } else {
        state.fd = STDIN_FILENO;
    }
    return true;
}

void headless_close() {
    if (state.fd > STDIN_FILENO) {
        ::close(state.fd);
    }
    state = {};
}

bool is_wait_line(const std::string& line) {
    const size_t start = line.find_first_not_of(" \t");
    return start != std::string::npos && line.compare(start, 5, "wait ") == 0;
}

// A "busy" line runs at the first look at the keyboard, also one that does not wait.
bool next_line_is_busy() {
    const size_t start = state.buffer.find_first_not_of(" \t");
    return start != std::string::npos && state.buffer.compare(start, 5, "busy ") == 0 &&
           state.buffer.find('\n', start) != std::string::npos;
}

void headless_pump(uint32_t timeout_ms, bool key_wanted) {
    if (kbd_queued() > 0) {
        return;
    }
    if (!key_wanted) {
        if (state.fd >= 0 && !state.ended) {
            read_more(0);
        }
        std::string line;
        if (next_line_is_busy() && next_line(line)) {
            headless_run_line(line);
        } else if (timeout_ms > 0 && !plat_fake_clock_active()) {
            // A sleep of the program: nothing to show, so just let the time pass.
            usleep(timeout_ms * 1000);
        }
        return;
    }
    const uint64_t start = plat_now_us();
    while (kbd_queued() == 0 && !plat_break_requested()) {
        std::string line;
        if (next_line(line)) {
            if (!headless_run_line(line)) {
                std::fprintf(stderr, "headless: script line not understood: %s\n", line.c_str());
            }
            if (is_wait_line(line)) {
                return; // the program's turn: the time has passed for it too
            }
            continue;
        }
        if (state.ended) {
            std::fprintf(stderr, "headless: end of the key script, ending with Ctrl-Break\n");
            plat_request_break();
            return;
        }
        const uint64_t elapsed_ms = (plat_now_us() - start) / 1000;
        if (elapsed_ms >= timeout_ms) {
            return;
        }
        read_more(static_cast<uint32_t>(timeout_ms - elapsed_ms));
    }
}

void headless_before_exit() {
    const char* path = std::getenv("ASTRIVEL_DUMP");
    if (path != nullptr && *path != '\0') {
        write_text_file(path, con_dump_text());
    }
}

} // namespace

void (*headless_png_dump)(const std::string& path) = nullptr;

void headless_set_script(const std::string& script) {
    state = {};
    state.from_string = true;
    state.ended = true;
    state.buffer = script;
}

bool headless_run_line(const std::string& raw) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line[start] == '#') {
        return true;
    }
    line.erase(0, start);
    const size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
    if (command == "busy") {
        return headless_run_line(argument);
    }
    if (command == "dump-png") {
        if (headless_png_dump == nullptr) {
            return false;
        }
        headless_png_dump(argument);
        return true;
    }
    if (command == "text") {
        type_text(argument);
    } else if (command == "key") {
        size_t pos = 0;
        while (pos < argument.size()) {
            size_t end = argument.find(' ', pos);
            if (end == std::string::npos)
                end = argument.size();
            NamedKey key;
            if (end > pos &&
                !key_from_name(std::string_view(argument).substr(pos, end - pos), key)) {
                return false;
            }
            if (end > pos)
                kbd_push(key.ascii, key.scan);
            pos = end + 1;
        }
    } else if (command == "break") {
        plat_request_break();
    } else if (command == "dump") {
        write_text_file(argument, con_dump_text());
    } else if (command == "dump-attr") {
        write_text_file(argument, con_dump_attributes());
    } else if (command == "wait") {
        plat_sleep_us(static_cast<uint64_t>(std::strtoul(argument.c_str(), nullptr, 10)) * 1000);
    } else {
        return false;
    }
    return true;
}

const FrontEnd headless_front_end = {
    "headless",    headless_open, headless_close,       nullptr,
    headless_pump, nullptr,       headless_before_exit,
};
