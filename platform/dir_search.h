// The DOS directory search (find first, find next) over a host directory: ordinary files
// only, matched against a DOS wildcard pattern, with their packed DOS date and time, their
// size and a name in DOS form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// DOS error numbers of a search.
constexpr int DOS_FILE_NOT_FOUND = 2;
constexpr int DOS_PATH_NOT_FOUND = 3;
constexpr int DOS_TOO_MANY_OPEN_FILES = 4;
constexpr int DOS_ACCESS_DENIED = 5;
constexpr int DOS_NO_MORE_FILES = 18;
constexpr int DOS_GENERAL_FAILURE = 31;

// Longest DOS file name with its extension ("12345678.123").
constexpr int DOS_NAME_CHARS = 12;

struct FoundFile {
    uint16_t time = 0; // seconds / 2 in bits 0-4, minutes in bits 5-10, hours in bits 11-15
    uint16_t date = 0; // day in bits 0-4, month in bits 5-8, year - 1980 in bits 9-15
    uint32_t size = 0; // bytes; a larger file gives the largest 32-bit value
    // The name as the DOS commands show it: at most 12 printable characters. A longer
    // host name is shortened with "~" (keeping a short extension); characters that are
    // not printable ASCII show as "?".
    char name[DOS_NAME_CHARS + 1] = "";
    std::string host_path; // the file itself, to open it
};

// What a search keeps between its calls.
struct DirSearch {
    std::string directory; // host path of the directory searched
    std::string pattern;   // the name part of the DOS pattern
    std::vector<std::string> names;
    size_t next = 0;
};

// Starts a search with a DOS pattern ("D:\DATA\*.IMG", ".\*."): 0 with the first match,
// else a DOS error number: DOS_FILE_NOT_FOUND when nothing matches, DOS_PATH_NOT_FOUND
// when the directory does not exist (or its drive failed: the device error has been
// recorded), DOS_ACCESS_DENIED, and others. The system error number is recorded too.
int plat_find_first(const std::string& dos_pattern, DirSearch& search, FoundFile& found);
// The next match: 0, or DOS_NO_MORE_FILES at the end.
int plat_find_next(DirSearch& search, FoundFile& found);

// DOS wildcard matching, without regard to case. The name and the pattern are each taken
// as a name part and an extension part (split at the last dot); "?" matches any one
// character or the end of the part, "*" the rest of the part, so "*.*" matches every
// name and "*." only names without an extension.
bool dos_wildcard_match(const std::string& pattern, const std::string& name);

// A host file name in DOS form, as FoundFile.name holds it.
std::string dos_display_name(const std::string& host_name);

// Packed DOS date and time of a calendar date and time; dates before 1980 give
// 1 January 1980 00:00:00, dates after 2107 the last day of 2107.
uint16_t dos_pack_date(int year, int month, int day);
uint16_t dos_pack_time(int hour, int minute, int second);
