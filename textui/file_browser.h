// The file browser: a framed window that shows the directory list page by page, with the
// highlighted file's date, time and size and the free space of the drive, and lets the user
// pick a file with the cursor keys, by initial letter and with Enter.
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

// Sorts the entries by name. Names compare by their upper-case bytes: DOS names are upper
// case, and so host names in either case take the places DOS names would.
void sort_directory_list();

// Shows the browser over the first count entries of the directory list; returns the chosen
// index, or -1 for Esc.
int run_file_browser(const char* title, const char* pattern, int count, int32_t free_kb);

// The index a key moves the highlight to from index t among count entries: key is the
// character code (0 for an extended key, then scan is its scan code). Enter and Esc, which
// end the browser, leave the index as it is.
int browser_key_index(int key, int scan, int t, int count, const DirEntry* entries);
