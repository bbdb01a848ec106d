// The tracking log "TRACKLOG.TXT": one tab-separated line per guide cycle of a graphics
// guiding run, after a header line (the text of both: tracking/track_log_line.h).
#pragma once

#include "platform/text_file.h"
#include "tracking/track_log_line.h"

// The open log, or nullptr.
extern TextFile* track_log;

// Creates the log in the current directory (replacing an old one) and writes its header; a
// log that cannot be created is skipped without a word, and guiding runs without it.
void open_track_log();
// Closes the log when it is open.
void close_track_log();
// The line of this cycle, when the log is open. Each line is on the disk when this returns,
// so that a crash or a power cut loses at most the line being written.
void write_track_log_line();
// The line of this cycle from the guider's state, at the time of day given.
TrackLogLine track_log_line_now(int hour, int minute, int second);
