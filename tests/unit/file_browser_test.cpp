#include "core/settings.h"
#include "imagefile/choose_file.h"
#include "imagefile_fixture.h"
#include "platform/dir_search.h"

#include "platform/drives.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

using namespace imagefile_test;

std::vector<DirEntry> entries_named(const std::vector<std::string>& names) {
    std::vector<DirEntry> entries(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        std::snprintf(entries[i].name, sizeof entries[i].name, "%s", names[i].c_str());
    }
    return entries;
}

std::vector<DirEntry> numbered_entries(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        char name[20];
        std::snprintf(name, sizeof name, "F%03d.IMG", i % 1000);
        names.push_back(name);
    }
    return entries_named(names);
}

TEST(FileBrowserKeys, MoveTheHighlightAsTheTableSays) {
    struct Row {
        const char* what;
        int count, from, key, scan, to;
    };
    const Row rows[] = {
        {"Right wraps after the last", 41, 40, 0, SCAN_RIGHT, 0},
        {"Tab moves on", 41, 5, KEY_TAB, 0, 6},
        {"Left wraps before the first", 41, 0, 0, SCAN_LEFT, 40},
        {"Shift-Tab moves back", 41, 5, 0, SCAN_SHIFT_TAB, 4},
        {"Home", 41, 30, 0, SCAN_HOME, 0},
        {"End", 45, 3, 0, SCAN_END, 44},
        {"Up a row", 41, 9, 0, SCAN_UP, 5},
        {"Up on the first row", 41, 3, 0, SCAN_UP, 3},
        {"Down a row", 41, 5, 0, SCAN_DOWN, 9},
        {"Down past the end", 41, 37, 0, SCAN_DOWN, 37},
        {"PgDn a page", 41, 0, 0, SCAN_PAGE_DOWN, 40},
        {"PgDn on the last page", 41, 40, 0, SCAN_PAGE_DOWN, 40},
        {"PgDn to the first of the last page", 45, 10, 0, SCAN_PAGE_DOWN, 40},
        {"PgUp a page", 45, 44, 0, SCAN_PAGE_UP, 4},
        {"PgUp on the first page", 45, 39, 0, SCAN_PAGE_UP, 39},
        {"other extended key", 45, 7, 0, SCAN_F1, 7},
        {"Enter ends", 45, 7, KEY_ENTER, 0, 7},
    };
    for (const Row& row : rows) {
        const std::vector<DirEntry> entries = numbered_entries(row.count);
        EXPECT_EQ(browser_key_index(row.key, row.scan, row.from, row.count, entries.data()), row.to)
            << row.what;
    }
}

TEST(FileBrowserKeys, ALetterFindsTheFirstNameNotBelowIt) {
    const std::vector<DirEntry> entries = entries_named({"ALPHA.IMG", "DELTA.IMG", "NOVA.IMG"});
    EXPECT_EQ(browser_key_index('m', 0, 0, 3, entries.data()), 2);
    EXPECT_EQ(browser_key_index('D', 0, 2, 3, entries.data()), 1);
    EXPECT_EQ(browser_key_index('z', 0, 0, 3, entries.data()), 2);
    EXPECT_EQ(browser_key_index('1', 0, 2, 3, entries.data()), 0);
    // Host names in lower case take their place as upper-case DOS names would.
    const std::vector<DirEntry> mixed = entries_named({"ALPHA.IMG", "delta.img", "NOVA.IMG"});
    EXPECT_EQ(browser_key_index('d', 0, 0, 3, mixed.data()), 1);
}

class FileBrowser : public ImageFileTest {
  protected:
    // Files of i bytes, dated 21 December 2025 23:58:30.
    void make_files(int count, const char* format = "F%03d.IMG") {
        struct tm local = {};
        local.tm_year = 2025 - 1900, local.tm_mon = 11, local.tm_mday = 21;
        local.tm_hour = 23, local.tm_min = 58, local.tm_sec = 30, local.tm_isdst = -1;
        const time_t when = mktime(&local);
        for (int i = 0; i < count; ++i) {
            char name[40];
            std::snprintf(name, sizeof name, format, i);
            write_bytes(root_ / name, std::string(static_cast<size_t>(i), 'x'));
            std::filesystem::last_write_time(
                root_ / name,
                std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(when)));
        }
    }
    // The 1-based screen column of a byte offset in a row of UTF-8 text.
    static int utf8_column(const std::string& row, size_t offset) {
        int column = 1;
        for (size_t i = 0; i < offset; ++i) {
            column += (static_cast<unsigned char>(row[i]) & 0xC0) != 0x80;
        }
        return column;
    }
    // The screen at the first key wait, as its rows.
    static std::vector<std::string> first_screen_rows() {
        std::vector<std::string> rows;
        const std::string& screen = KeyWaits::screens().at(0);
        for (size_t start = 0; start < screen.size();) {
            const size_t end = screen.find('\n', start);
            rows.push_back(screen.substr(start, end - start));
            start = end + 1;
        }
        return rows;
    }
};

TEST_F(FileBrowser, ShowsPagesOfFortyWithTheInfoLineAndRestoresTheScreen) {
    make_files(41);
    std::strcpy(settings.File_filter, "*.IMG");
    const std::string before = whole_screen();
    kbd_push_extended(SCAN_PAGE_DOWN);
    EXPECT_EQ(choose_image_file(SELECT_TO_LOAD), 0); // the wait answers Esc
    EXPECT_EQ(whole_screen(), before);
    const std::string blank_row = "        ║│" + std::string(59, ' ') + "│║         ";
    const std::vector<std::string> expected = {
        "        ╔═ Directory ═════════════════════════════════════════════════╗         ",
        "        ║┌───────────────────────── .\\*.IMG ─────────────────────────┐║         ",
        "        ║│ F040.IMG                                                  │║         ",
        blank_row,
        blank_row,
        blank_row,
        blank_row,
        blank_row,
        blank_row,
        blank_row,
        blank_row,
        blank_row,
        "FREE SPACE ROW",
        "        ║        ┌─────────────────────────────────────────┐          ║         ",
        "        ║        │            Date      Time      Size     │          ║         ",
        "        ║        │ File Info: 12/21/25  23:58:30  40       │          ║         ",
        "        ║        └─────────────────────────────────────────┘          ║         ",
        "        ║                     Select File to Load                     ║         ",
        "        ╚═════════════════════════════════════════════════════════════╝         ",
    };
    const std::vector<std::string> rows = first_screen_rows();
    for (size_t i = 0; i < expected.size(); ++i) {
        if (i != 12) {
            EXPECT_EQ(rows[i + 2], expected[i]) << "row " << i + 3;
        }
    }
    // The free space (other programs change it meanwhile), centred on column 55 of the list
    // box's bottom frame.
    const std::string page_part = "        ║└── Page  2 of  2 ";
    EXPECT_EQ(rows[14].substr(0, page_part.size()), page_part);
    const size_t at = rows[14].find(" Free Space:");
    ASSERT_NE(at, std::string::npos);
    const size_t end = rows[14].find("K ", at);
    ASSERT_NE(end, std::string::npos);
    const std::string kilobytes = rows[14].substr(at + 12, end - at - 12);
    EXPECT_EQ(kilobytes.find_first_not_of("0123456789"), std::string::npos) << kilobytes;
    EXPECT_NEAR(std::stoll(kilobytes), plat_free_space_kb(0), 1 << 20);
    const int text_length = static_cast<int>(end + 1 - (at + 1));
    EXPECT_EQ(utf8_column(rows[14], at), 55 - text_length / 2);
}

TEST_F(FileBrowser, TheEntryChosenWithEnterGivesTheCurrentFilePath) {
    make_files(3, "n%d.img");
    make_files(2, "A%d.IMG");
    std::strcpy(settings.File_filter, "*.IMG");
    type_keys("n");
    kbd_push_extended(SCAN_RIGHT);
    type_keys("\r");
    ASSERT_EQ(choose_image_file(SELECT_TO_ADD), 1);
    EXPECT_EQ(directory_list.count, 5);
    EXPECT_EQ(directory_list.chosen, 3);
    EXPECT_STREQ(chosen_entry().name, "n1.img");
    EXPECT_EQ(current_file_path, ".\\n1.img");
    EXPECT_TRUE(KeyWaits::screens().empty());
}

TEST_F(FileBrowser, ListsTheFirstTwoHundredFilesFound) {
    make_files(230);
    std::strcpy(settings.File_filter, "*.*");
    kbd_push_extended(SCAN_END);
    type_keys("\r");
    ASSERT_EQ(choose_image_file(SELECT_TO_LOAD), 1);
    EXPECT_EQ(directory_list.count, DIRECTORY_LIST_MAX);
    EXPECT_EQ(directory_list.chosen, DIRECTORY_LIST_MAX - 1);
    for (int i = 1; i < directory_list.count; ++i) {
        EXPECT_LT(std::strcmp(directory_list.entries[i - 1].name, directory_list.entries[i].name),
                  0);
    }
}

TEST_F(FileBrowser, ReportsWhyThereIsNothingToChoose) {
    write_bytes(root_ / "M42.IMG", "x");
    setenv("ASTRIVEL_DRIVE_A", (root_ / "no-disk").c_str(), 1);
    struct Row {
        const char* path;
        const char* filter;
        std::string alert;
    };
    const Row rows[] = {
        {".\\", "*.FIT",
         "There were no files found matching \"*.FIT\" in the path \".\\\". Try changing the File "
         "filter or Path. Error:No such file or directory"},
        {"A:\\", "*.*", "The path \"A:\\\" could not be found. Error:Drive not Ready"},
        {"Q:\\", "*.*", "The path \"Q:\\\" could not be found. Error:Unknown Drive"},
        {"NOWHERE\\", "*.*",
         "The path \"NOWHERE\\\" could not be found. Error:No such file or directory"},
        {"/no/Where/", "*.*",
         "The path \"/no/Where/\" could not be found. Error:No such file or directory"},
    };
    for (const Row& row : rows) {
        KeyWaits::screens().clear();
        std::strcpy(settings.Path, row.path);
        std::strcpy(settings.File_filter, row.filter);
        EXPECT_EQ(choose_image_file(SELECT_TO_LOAD), 0) << row.path;
        ASSERT_EQ(alerts().size(), 1u) << row.path;
        EXPECT_EQ(alerts()[0], row.alert);
        // No browser was drawn.
        EXPECT_EQ(KeyWaits::screens()[0].find("Directory"), std::string::npos);
    }
    unsetenv("ASTRIVEL_DRIVE_A");
}

} // namespace
