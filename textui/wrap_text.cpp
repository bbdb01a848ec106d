#include "textui/wrap_text.h"

#include "platform/textscreen.h"

#include <cstring>

std::vector<std::string> wrap_lines(const char* message, int width) {
    std::string rest(message, strnlen(message, WRAP_TEXT_LIMIT));
    rest += '\n';
    std::vector<std::string> lines;
    size_t start = 0;
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    while (start < rest.size()) {
        const size_t n = rest.find('\n', start) - start;
        if (n <= w) {
            lines.push_back(rest.substr(start, n));
            start += n + 1;
            continue;
        }
        size_t blank = w;
        while (blank >= 1 && rest[start + blank] != ' ') {
            --blank;
        }
        if (blank >= 1) {
            lines.push_back(rest.substr(start, blank));
            start += blank + 1;
        } else {
            lines.push_back(rest.substr(start, w));
            start += w + 1;
        }
    }
    return lines;
}

void wrap_text(const char* message, int column, int row, int width, int max_lines) {
    int printed = 0;
    for (const std::string& line : wrap_lines(message, width)) {
        if (printed == max_lines) {
            break;
        }
        con_goto(column, row + printed);
        con_puts(line.c_str());
        ++printed;
    }
}
