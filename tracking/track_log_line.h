// The tracking log's text: its header line and the one tab-separated line written per guide
// cycle, and the reading back of a whole log (by the guide-log tools and the tests).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* TRACK_LOG_NAME = "TRACKLOG.TXT";
inline constexpr const char* TRACK_LOG_HEADER =
    "System Time\tBright\tXPos\tYPos\tXEr(^s)\tYEr(^s)\tXCor\tYCor\n";
inline constexpr int TRACK_LOG_COLUMNS = 8;

// What one line holds. In a cycle without a star the position is -1.00, -1.00 and the
// errors and corrections are those of the last cycle with a star.
struct TrackLogLine {
    int hour = 0; // system clock at the time of writing
    int minute = 0;
    int second = 0;
    int32_t brightness = 0;
    double star_x = -1.0; // pixel and line, 0-based
    double star_y = -1.0;
    double err_x_arcsec = 0.0; // star minus desired position, times the image scale
    double err_y_arcsec = 0.0;
    double corr_x_seconds = 0.0; // correction times about to be sent, without dead time
    double corr_y_seconds = 0.0;
};

inline bool star_found(const TrackLogLine& line) { return line.star_x >= 0.0; }

// The line as written: "%2d:%02d:%02d", then tab-separated Bright "%6ld", XPos and YPos
// "%6.2lf", XEr and YEr "%+6.2lf", XCor and YCor "%6.2lf", and a line feed.
std::string format_track_log_line(const TrackLogLine& line);

// One line without its line end; false when it is not a whole log line.
bool parse_track_log_line(std::string_view text, TrackLogLine& line);

struct SkippedLogLine {
    int line_number = 0; // 1-based, in the file
    std::string reason;
};

struct TrackLogRead {
    bool is_track_log = false; // the first line is the header
    std::vector<TrackLogLine> lines;
    int blank_lines = 0;
    std::vector<SkippedLogLine> skipped; // lines that are not whole log lines
};

// Reads the whole text of a log: the header line, then every whole line; blank lines are
// counted, damaged ones and a last line cut short (without its line end) are skipped.
TrackLogRead read_track_log(std::string_view text);

// What was skipped, for a person ("2 blank lines; line 57 cut short"); empty when nothing.
std::string describe_skipped(const TrackLogRead& log);
