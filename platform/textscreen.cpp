#include "platform/textscreen.h"

#include "platform/cp437.h"
#include "platform/frontend.h"

#include <cstdio>
#include <cstring>

TextScreen text_screen = {};

namespace {

bool on_screen(int column, int row) {
    return column >= 1 && column <= TEXT_COLUMNS && row >= 1 && row <= TEXT_ROWS;
}

void changed() { ++text_screen.generation; }

void blank_all(uint8_t attribute) {
    for (auto& row : text_screen.cells) {
        for (auto& cell : row) {
            cell = {' ', attribute};
        }
    }
}

void scroll_up() {
    std::memmove(&text_screen.cells[0], &text_screen.cells[1],
                 sizeof(text_screen.cells[0]) * (TEXT_ROWS - 1));
    for (auto& cell : text_screen.cells[TEXT_ROWS - 1]) {
        cell = {' ', text_screen.attribute};
    }
}

void line_feed() {
    if (text_screen.cursor_row >= TEXT_ROWS) {
        scroll_up();
        text_screen.cursor_row = TEXT_ROWS;
    } else {
        ++text_screen.cursor_row;
    }
}

} // namespace

void con_reset() {
    text_screen = {};
    blank_all(0x07);
    changed();
}

void con_goto(int column, int row) {
    // A position off the screen is allowed only as the parked cursor below the last row.
    if (column < 1 || column > TEXT_COLUMNS || row < 1 || row > TEXT_ROWS + 1) {
        return;
    }
    text_screen.cursor_column = column;
    text_screen.cursor_row = row;
    changed();
}

int con_column() { return text_screen.cursor_column; }
int con_row() { return text_screen.cursor_row; }

void con_set_foreground(int colour) {
    text_screen.attribute = static_cast<uint8_t>((text_screen.attribute & 0xF0) | (colour & 0x0F));
}

void con_set_background(int colour) {
    text_screen.attribute =
        static_cast<uint8_t>((text_screen.attribute & 0x0F) | ((colour & 0x0F) << 4));
}

void con_set_attribute(uint8_t attribute) { text_screen.attribute = attribute; }
uint8_t con_attribute() { return text_screen.attribute; }

void con_putc(uint8_t ch) {
    switch (ch) {
    case '\a': con_bell(); return;
    case '\n': line_feed(); break;
    case '\r': text_screen.cursor_column = 1; break;
    case '\b':
        if (text_screen.cursor_column > 1) {
            --text_screen.cursor_column;
        }
        break;
    default:
        if (text_screen.cursor_row > TEXT_ROWS) {
            // Output at the parked cursor starts a new bottom line, as a scroll would.
            scroll_up();
            text_screen.cursor_row = TEXT_ROWS;
        }
        text_screen.cells[text_screen.cursor_row - 1][text_screen.cursor_column - 1] = {
            ch, text_screen.attribute};
        if (++text_screen.cursor_column > TEXT_COLUMNS) {
            text_screen.cursor_column = 1;
            line_feed();
        }
        break;
    }
    changed();
}

void con_puts(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        con_putc(static_cast<uint8_t>(*p));
    }
}

void con_vprintf(const char* format, va_list args) {
    char buffer[1024];
    vsnprintf(buffer, sizeof buffer, format, args);
    con_puts(buffer);
}

void con_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    con_vprintf(format, args);
    va_end(args);
}

void con_put_cell(int column, int row, uint8_t ch, uint8_t attribute) {
    if (!on_screen(column, row)) {
        return;
    }
    text_screen.cells[row - 1][column - 1] = {ch, attribute};
    changed();
}

TextCell con_cell(int column, int row) {
    if (!on_screen(column, row)) {
        return {};
    }
    return text_screen.cells[row - 1][column - 1];
}

bool con_save_rect(int left, int top, int right, int bottom, TextCell* out) {
    if (!on_screen(left, top) || !on_screen(right, bottom) || left > right || top > bottom) {
        return false;
    }
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            *out++ = text_screen.cells[row - 1][column - 1];
        }
    }
    return true;
}

bool con_restore_rect(int left, int top, int right, int bottom, const TextCell* in) {
    if (!on_screen(left, top) || !on_screen(right, bottom) || left > right || top > bottom) {
        return false;
    }
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            text_screen.cells[row - 1][column - 1] = *in++;
        }
    }
    changed();
    return true;
}

void con_clear() {
    blank_all(text_screen.attribute);
    text_screen.cursor_column = 1;
    text_screen.cursor_row = 1;
    changed();
}

void con_get_cursor_shape(uint8_t& start, uint8_t& end) {
    start = text_screen.cursor_start;
    end = text_screen.cursor_end;
}

void con_set_cursor_shape(uint8_t start, uint8_t end) {
    text_screen.cursor_start = start;
    text_screen.cursor_end = end;
    changed();
}

bool con_cursor_visible() {
    return (text_screen.cursor_start & CURSOR_OFF_BIT) == 0 &&
           on_screen(text_screen.cursor_column, text_screen.cursor_row);
}

int con_text_mode() { return text_screen.mode; }

void con_set_text_mode(int mode) {
    text_screen.mode = mode;
    text_screen.attribute = 0x07;
    blank_all(0x07);
    text_screen.cursor_column = 1;
    text_screen.cursor_row = 1;
    text_screen.cursor_start = 6;
    text_screen.cursor_end = 7;
    changed();
}

void con_bell() {
    ++text_screen.bell_count;
    frontend_bell();
}

std::string con_row_text(int row) {
    std::string out;
    if (row < 1 || row > TEXT_ROWS) {
        return out;
    }
    for (const TextCell& cell : text_screen.cells[row - 1]) {
        append_utf8(out, cp437_to_unicode(cell.ch));
    }
    return out;
}

std::string con_dump_text() {
    std::string out;
    for (int row = 1; row <= TEXT_ROWS; ++row) {
        out += con_row_text(row);
        out += '\n';
    }
    return out;
}

std::string con_dump_attributes() {
    std::string out;
    char hex[3];
    for (const auto& row : text_screen.cells) {
        for (const TextCell& cell : row) {
            std::snprintf(hex, sizeof hex, "%02X", cell.attr);
            out += hex;
        }
        out += '\n';
    }
    return out;
}
