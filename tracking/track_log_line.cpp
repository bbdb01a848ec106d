#include "tracking/track_log_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr int MAX_SKIPPED_LISTED = 5;

std::string_view trim_leading_blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    return s;
}

// Exactly `count` decimal digits (any count of 1-2 when count is 0) at the front of s.
bool take_digits(std::string_view& s, int count, int& value) {
    int n = 0;
    value = 0;
    while (n < static_cast<int>(s.size()) && s[n] >= '0' && s[n] <= '9' &&
           (count == 0 ? n < 2 : n < count)) {
        value = value * 10 + (s[n] - '0');
        ++n;
    }
    if (n == 0 || (count != 0 && n != count)) {
        return false;
    }
    s.remove_prefix(n);
    return true;
}

bool take_char(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) {
        return false;
    }
    s.remove_prefix(1);
    return true;
}

bool parse_time(std::string_view s, TrackLogLine& line) {
    s = trim_leading_blanks(s);
    return take_digits(s, 0, line.hour) && take_char(s, ':') && take_digits(s, 2, line.minute) &&
           take_char(s, ':') && take_digits(s, 2, line.second) && s.empty() && line.hour < 24 &&
           line.minute < 60 && line.second < 60;
}

bool parse_integer(std::string_view s, int32_t& value) {
    s = trim_leading_blanks(s);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

bool parse_number(std::string_view s, double& value) {
    s = trim_leading_blanks(s);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() == '+') {
        return false;
    }
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}

std::string_view without_carriage_return(std::string_view s) {
    if (!s.empty() && s.back() == '\r') {
        s.remove_suffix(1);
    }
    return s;
}

} // namespace

std::string format_track_log_line(const TrackLogLine& line) {
    // Sized by a first pass: a value read from a damaged log may need many digits.
    auto print = [&line](char* text, size_t size) {
        return std::snprintf(
            text, size, "%2d:%02d:%02d\t%6ld\t%6.2lf\t%6.2lf\t%+6.2lf\t%+6.2lf\t%6.2lf\t%6.2lf\n",
            line.hour, line.minute, line.second, static_cast<long>(line.brightness), line.star_x,
            line.star_y, line.err_x_arcsec, line.err_y_arcsec, line.corr_x_seconds,
            line.corr_y_seconds);
    };
    std::string text(static_cast<size_t>(print(nullptr, 0)), '\0');
    print(text.data(), text.size() + 1);
    return text;
}

bool parse_track_log_line(std::string_view text, TrackLogLine& line) {
    std::string_view fields[TRACK_LOG_COLUMNS];
    int count = 0;
    while (true) {
        const size_t tab = text.find('\t');
        if (count == TRACK_LOG_COLUMNS) {
            return false;
        }
        fields[count++] = text.substr(0, tab);
        if (tab == std::string_view::npos) {
            break;
        }
        text.remove_prefix(tab + 1);
    }
    TrackLogLine parsed;
    if (count != TRACK_LOG_COLUMNS || !parse_time(fields[0], parsed) ||
        !parse_integer(fields[1], parsed.brightness) || !parse_number(fields[2], parsed.star_x) ||
        !parse_number(fields[3], parsed.star_y) || !parse_number(fields[4], parsed.err_x_arcsec) ||
        !parse_number(fields[5], parsed.err_y_arcsec) ||
        !parse_number(fields[6], parsed.corr_x_seconds) ||
        !parse_number(fields[7], parsed.corr_y_seconds)) {
        return false;
    }
    line = parsed;
    return true;
}

TrackLogRead read_track_log(std::string_view text) {
    TrackLogRead log;
    const std::string_view header(TRACK_LOG_HEADER,
                                  std::char_traits<char>::length(TRACK_LOG_HEADER) - 1);
    int line_number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const bool whole = end != std::string_view::npos;
        const std::string_view line = without_carriage_return(text.substr(0, end));
        text.remove_prefix(whole ? end + 1 : text.size());
        ++line_number;
        if (line_number == 1) {
            log.is_track_log = line == header;
            if (!log.is_track_log) {
                return log;
            }
            continue;
        }
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            if (whole) {
                ++log.blank_lines;
            }
            continue;
        }
        TrackLogLine parsed;
        if (!whole) {
            log.skipped.push_back({line_number, "cut short (no line end)"});
        } else if (!parse_track_log_line(line, parsed)) {
            log.skipped.push_back({line_number, "not a log line"});
        } else {
            log.lines.push_back(parsed);
        }
    }
    return log;
}

std::string describe_skipped(const TrackLogRead& log) {
    std::string text;
    auto add = [&text](const std::string& part) {
        if (!text.empty()) {
            text += "; ";
        }
        text += part;
    };
    if (log.blank_lines > 0) {
        add(std::to_string(log.blank_lines) +
            (log.blank_lines == 1 ? " blank line" : " blank lines"));
    }
    const int listed = std::min(static_cast<int>(log.skipped.size()), MAX_SKIPPED_LISTED);
    for (int i = 0; i < listed; ++i) {
        add("line " + std::to_string(log.skipped[i].line_number) + " " + log.skipped[i].reason);
    }
    if (static_cast<int>(log.skipped.size()) > listed) {
        add(std::to_string(log.skipped.size() - listed) + " more damaged lines");
    }
    return text;
}
