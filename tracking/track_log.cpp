#include "tracking/track_log.h"

#include "core/track_box.h"
#include "platform/clock.h"
#include "platform/dir_search.h"
#include "platform/disk_file.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "tracking/relay_pulse.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

TextFile* track_log = nullptr;
std::string track_log_problem;

namespace {

constexpr const char* KEPT_LOG_PATTERN = "TRACKLOG.*";

// The numbers of the kept logs in the current directory: names TRACKLOG.nnn, three digits.
std::vector<int> kept_log_numbers() {
    std::vector<int> numbers;
    DirSearch search;
    FoundFile found;
    for (int r = plat_find_first(KEPT_LOG_PATTERN, search, found); r == 0;
         r = plat_find_next(search, found)) {
        const std::string name = found.name;
        const size_t dot = name.rfind('.');
        const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
        if (extension.size() == 3 && std::all_of(extension.begin(), extension.end(),
                                                 [](char c) { return c >= '0' && c <= '9'; })) {
            numbers.push_back(std::stoi(extension));
        }
    }
    return numbers;
}

void give_up(const std::string& why) { track_log_problem = "Log not written: " + why; }

// Keeps an old log under the next free number: false (and the reason said) when it cannot.
bool keep_old_log(const std::string& log_path) {
    std::vector<int> in_use = kept_log_numbers();
    for (;;) {
        const int number = kept_log_number(in_use);
        if (number == 0) {
            give_up("no free TRACKLOG.nnn");
            return false;
        }
        std::string kept_path;
        if (!dos_to_host_path(kept_log_name(number), kept_path)) {
            give_up("no such drive");
            return false;
        }
        const int error = plat_rename_to_new_name(log_path, kept_path);
        if (error == 0) {
            return true;
        }
        if (error != EEXIST) {
            give_up(plat_error_text(error));
            return false;
        }
        in_use.push_back(number); // a name the search did not list (not a file)
    }
}

} // namespace

int kept_log_number(const std::vector<int>& in_use) {
    std::vector<bool> taken(KEPT_LOG_LAST + 1, false);
    int highest = 0;
    for (const int n : in_use) {
        if (n >= 1 && n <= KEPT_LOG_LAST) {
            taken[n] = true;
            highest = std::max(highest, n);
        }
    }
    if (highest < KEPT_LOG_LAST) {
        return highest + 1;
    }
    for (int n = 1; n <= KEPT_LOG_LAST; ++n) {
        if (!taken[n]) {
            return n;
        }
    }
    return 0;
}

std::string kept_log_name(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "TRACKLOG.%03d", number);
    return name;
}

void open_track_log() {
    close_track_log();
    track_log_problem.clear();
    std::string path;
    if (!dos_to_host_path(TRACK_LOG_NAME, path)) {
        give_up("no such drive");
        return;
    }
    if (plat_file_exists(TRACK_LOG_NAME) && !keep_old_log(path)) {
        return;
    }
    int error = 0;
    track_log = plat_create_text_file(path, error);
    if (track_log == nullptr) {
        give_up(plat_error_text(error));
        return;
    }
    error = plat_write_text(track_log, TRACK_LOG_HEADER);
    if (error != 0) {
        give_up(plat_error_text(error));
    }
}

void close_track_log() {
    plat_close_text_file(track_log);
    track_log = nullptr;
}

// In a cycle without a star the errors and corrections are still those of the last cycle
// with one: the engine leaves them as they were. A correction is logged as the whole
// hundredths it is pulsed for (printed, 0.125 s would round to 0.12 where the pulse takes
// 0.13).
TrackLogLine track_log_line_now(int hour, int minute, int second) {
    const TrackState& s = track_state;
    TrackLogLine line;
    line.hour = hour;
    line.minute = minute;
    line.second = second;
    line.brightness = s.brightness;
    line.star_x = s.star_x;
    line.star_y = s.star_y;
    line.err_x_arcsec = s.err_x * s.arcsec_per_pixel_x;
    line.err_y_arcsec = s.err_y * s.arcsec_per_pixel_y;
    line.corr_x_seconds = correction_hundredths(s.corr_x) / 100.0;
    line.corr_y_seconds = correction_hundredths(s.corr_y) / 100.0;
    return line;
}

// Guiding goes on after a line that cannot be written, and so does the log with the next
// line.
void write_track_log_line() {
    if (track_log == nullptr) {
        return;
    }
    DosTime now;
    plat_get_time(now);
    const TrackLogLine line = track_log_line_now(now.hour, now.minute, now.second);
    const int error = plat_write_text(track_log, format_track_log_line(line).c_str());
    if (error != 0 && track_log_problem.empty()) {
        track_log_problem = "Log lines lost: " + plat_error_text(error);
    }
}
