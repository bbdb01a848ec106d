// The file browser: every command that reads an image file lets the user pick it from the
// sorted list of the files under Settings.Path that match Settings.File_filter.
#pragma once

#include <cstdint>
#include <string>

constexpr int DIRECTORY_LIST_MAX = 200;
constexpr int BROWSER_PAGE_ENTRIES = 40;

struct DirEntry {
    uint16_t time = 0; // DOS packed time
    uint16_t date = 0; // DOS packed date
    uint32_t size = 0; // bytes
    char name[13] = "";
    std::string host_path; // where the file is on this host
};

struct DirectoryList {
    DirEntry entries[DIRECTORY_LIST_MAX] = {};
    int count = 0;
    int chosen = -1; // index of the entry chosen last
};

extern DirectoryList directory_list;
// Settings.Path followed by the chosen entry's name, for the messages of the command that
// called the browser.
extern std::string current_file_path;

// Titles of choose_image_file.
constexpr int SELECT_TO_LOAD = 0;
constexpr int SELECT_TO_ADD = 1;
constexpr int SELECT_TO_SUBTRACT = 2;

// Reads the directory and lets the user choose. Returns 1 with the current file path set,
// 0 when the user pressed Esc or the directory could not be read (the error has been
// reported).
int choose_image_file(int title_index);
// Shows the browser over the first count entries of the directory list; returns the chosen
// index, or -1 for Esc.
int run_file_browser(const char* title, const char* pattern, int count, int32_t free_kb);

// The entry chosen last.
const DirEntry& chosen_entry();

// The index a key moves the highlight to from index t among count entries: key is the
// character code (0 for an extended key, then scan is its scan code). Enter and Esc, which
// end the browser, leave the index as it is.
int browser_key_index(int key, int scan, int t, int count, const DirEntry* entries);
