#include "tracking/track_log.h"

#include "platform/dos_path.h"

#include <string>

TextFile* track_log = nullptr;

void open_track_log() {
    close_track_log();
    std::string path;
    if (!dos_to_host_path(TRACK_LOG_NAME, path)) {
        return;
    }
    track_log = plat_create_text_file(path);
    if (track_log != nullptr) {
        plat_write_text(track_log, TRACK_LOG_HEADER);
    }
}

void close_track_log() {
    plat_close_text_file(track_log);
    track_log = nullptr;
}

// The cycle's line is not written yet: the log holds its header only.
void write_track_log_line() {}
