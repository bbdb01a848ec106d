#include "textui/file_browser.h"

#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "textui/text_screen.h"
#include "textui/windows.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

DirectoryList directory_list = {};

namespace {

constexpr TextRect BROWSER_RECT = {9, 3, 71, 21};
constexpr TextRect LIST_RECT = {10, 4, 70, 15};
constexpr TextRect INFO_RECT = {18, 16, 60, 19};
constexpr int TITLE_ROW = 20;
// Texts on a frame or the title row are centred on these columns.
constexpr int CENTRE_COLUMN = 39;
constexpr int FREE_SPACE_CENTRE_COLUMN = 55;
constexpr int PAGE_COLUMN = 13;
constexpr int INFO_HEADING_COLUMN = 31;
constexpr int INFO_HEADING_ROW = 17;
constexpr int INFO_LABEL_COLUMN = 20;
constexpr int DETAILS_COLUMN = 31;
constexpr int DETAILS_ROW = 18;
constexpr int NAMES_PER_ROW = 4;
constexpr int NAME_CELL_WIDTH = 15;
constexpr int FIRST_NAME_COLUMN = 11;
constexpr int FIRST_NAME_ROW = 5;

int pages_of(int count) { return (count + BROWSER_PAGE_ENTRIES - 1) / BROWSER_PAGE_ENTRIES; }
int page_of(int index) { return index / BROWSER_PAGE_ENTRIES + 1; }

int upper(int c) { return std::toupper(static_cast<unsigned char>(c)); }

// Names compare by their upper-case bytes: DOS names are upper case, and so the order and
// the initial-letter jump are the same for host names in either case.
bool sorts_before(const DirEntry& a, const DirEntry& b) {
    for (size_t i = 0;; ++i) {
        const int x = upper(a.name[i]);
        const int y = upper(b.name[i]);
        if (x != y) {
            return x < y;
        }
        if (x == 0) {
            return a.host_path < b.host_path;
        }
    }
}

int letter_index(int key, int count, const DirEntry* entries) {
    const int wanted = upper(key);
    int i = 0;
    while (i < count - 1 && upper(static_cast<unsigned char>(entries[i].name[0])) < wanted) {
        ++i;
    }
    return i;
}

int extended_key_index(int scan, int t, int count) {
    const int last = count - 1;
    switch (scan) {
    case SCAN_RIGHT: return t < last ? t + 1 : 0;
    case SCAN_SHIFT_TAB:
    case SCAN_LEFT: return t > 0 ? t - 1 : last;
    case SCAN_HOME: return 0;
    case SCAN_END: return last;
    case SCAN_UP: return t >= NAMES_PER_ROW ? t - NAMES_PER_ROW : t;
    case SCAN_DOWN: return t + NAMES_PER_ROW < count ? t + NAMES_PER_ROW : t;
    case SCAN_PAGE_UP: return t >= BROWSER_PAGE_ENTRIES ? t - BROWSER_PAGE_ENTRIES : t;
    case SCAN_PAGE_DOWN:
        if (t + BROWSER_PAGE_ENTRIES < count) {
            return t + BROWSER_PAGE_ENTRIES;
        }
        return page_of(t) != pages_of(count) ? (pages_of(count) - 1) * BROWSER_PAGE_ENTRIES : t;
    default: return t;
    }
}

void print_centred(int centre, int row, const char* text) {
    con_goto(centre - static_cast<int>(std::strlen(text)) / 2, row);
    con_printf(" %s ", text);
}

void goto_entry(int index) {
    const int p = index % BROWSER_PAGE_ENTRIES;
    con_goto(p % NAMES_PER_ROW * NAME_CELL_WIDTH + FIRST_NAME_COLUMN,
             p / NAMES_PER_ROW + FIRST_NAME_ROW);
}

void draw_entry_plain(int index) {
    use_dialog_colours();
    goto_entry(index);
    con_printf(" %-12s ", directory_list.entries[index].name);
}

void highlight_entry(int index) {
    const DirEntry& e = directory_list.entries[index];
    use_select_colours();
    goto_entry(index);
    con_printf(" %-12s ", e.name);
    use_dialog_colours();
    con_goto(DETAILS_COLUMN, DETAILS_ROW);
    con_printf("%02d/%02d/%02d  %02d:%02d:%02d  %-8ld", (e.date >> 5) & 0x0F, e.date & 0x1F,
               ((e.date >> 9) + 1980) % 100, e.time >> 11, (e.time >> 5) & 0x3F,
               (e.time & 0x1F) * 2, static_cast<long>(e.size));
    park_cursor();
}

void draw_page(int page, int count) {
    use_dialog_colours();
    con_goto(PAGE_COLUMN, LIST_RECT.bottom);
    con_printf(" Page %2d of %2d ", page, pages_of(count));
    const int first = (page - 1) * BROWSER_PAGE_ENTRIES;
    for (int i = first; i < first + BROWSER_PAGE_ENTRIES; ++i) {
        if (i < count) {
            draw_entry_plain(i);
        } else {
            goto_entry(i);
            con_printf("%14s", "");
        }
    }
}

void draw_layout(const char* title, const char* pattern, int32_t free_kb) {
    use_dialog_colours();
    draw_window(BROWSER_RECT, true, "Directory");
    use_screen_colours();
    print_centred(CENTRE_COLUMN, TITLE_ROW, title);
    use_dialog_colours();
    draw_single_box(LIST_RECT, false);
    print_centred(CENTRE_COLUMN, LIST_RECT.top, pattern);
    char free_text[32];
    std::snprintf(free_text, sizeof free_text, "Free Space:%ldK", static_cast<long>(free_kb));
    print_centred(FREE_SPACE_CENTRE_COLUMN, LIST_RECT.bottom, free_text);
    draw_single_box(INFO_RECT, false);
    con_goto(INFO_HEADING_COLUMN, INFO_HEADING_ROW);
    con_puts("Date      Time      Size");
    con_goto(INFO_LABEL_COLUMN, DETAILS_ROW);
    con_puts("File Info:");
}

} // namespace

int browser_key_index(int key, int scan, int t, int count, const DirEntry* entries) {
    if (count <= 0) {
        return t;
    }
    switch (key) {
    case 0: return extended_key_index(scan, t, count);
    case KEY_TAB: return extended_key_index(SCAN_RIGHT, t, count);
    case KEY_ENTER:
    case KEY_ESC: return t;
    default: return letter_index(key, count, entries);
    }
}

int run_file_browser(const char* title, const char* pattern, int count, int32_t free_kb) {
    draw_layout(title, pattern, free_kb);
    draw_page(1, count);
    int t = 0;
    highlight_entry(t);
    int key;
    do {
        key = kbd_read();
        const int scan = key == 0 ? kbd_read() : 0;
        const int next = browser_key_index(key, scan, t, count, directory_list.entries);
        if (next == t) {
            continue;
        }
        if (page_of(next) != page_of(t)) {
            draw_page(page_of(next), count);
        } else {
            draw_entry_plain(t);
        }
        t = next;
        highlight_entry(t);
    } while (key != KEY_ENTER && key != KEY_ESC);
    restore_saved_area();
    use_screen_colours();
    return key == KEY_ENTER ? t : -1;
}

void sort_directory_list() {
    std::sort(directory_list.entries, directory_list.entries + directory_list.count, sorts_before);
}
