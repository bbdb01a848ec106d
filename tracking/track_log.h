// The tracking log "TRACKLOG.TXT": one tab-separated line per guide cycle of a graphics
// guiding run, after a header line.
#pragma once

#include "platform/text_file.h"

inline constexpr const char* TRACK_LOG_NAME = "TRACKLOG.TXT";
inline constexpr const char* TRACK_LOG_HEADER =
    "System Time\tBright\tXPos\tYPos\tXEr(^s)\tYEr(^s)\tXCor\tYCor\n";

// The open log, or nullptr.
extern TextFile* track_log;

// Creates the log in the current directory (replacing an old one) and writes its header; a
// log that cannot be created is skipped without a word, and guiding runs without it.
void open_track_log();
// Closes the log when it is open.
void close_track_log();
// The line of this cycle, when the log is open.
void write_track_log_line();
