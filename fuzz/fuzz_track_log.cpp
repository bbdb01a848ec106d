// The guide-log tools read tracking logs from anywhere: any bytes must be read without harm,
// and every line taken as whole must write back in the log's format and read again the same.
#include "tracking/track_log_line.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TrackLogRead log = read_track_log(text);
    if (!log.is_track_log && (!log.lines.empty() || !log.skipped.empty())) {
        std::abort();
    }
    for (const TrackLogLine& line : log.lines) {
        std::string written = format_track_log_line(line);
        written.pop_back();
        TrackLogLine again;
        if (!parse_track_log_line(written, again) ||
            format_track_log_line(again) != written + "\n") {
            std::abort();
        }
    }
    describe_skipped(log);
    return 0;
}
