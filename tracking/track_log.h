// The tracking log "TRACKLOG.TXT": one tab-separated line per guide cycle of a graphics
// guiding run, after a header line (the text of both: tracking/track_log_line.h). A run's
// new log never takes the place of an old one: the old one is kept first, as TRACKLOG.001,
// TRACKLOG.002 and so on.
#pragma once

#include "platform/text_file.h"
#include "tracking/track_log_line.h"

#include <string>
#include <vector>

// The open log, or nullptr.
extern TextFile* track_log;
// Why this run's log is not written, or lines of it were lost, for the guiding screen to
// say; empty while all is well.
extern std::string track_log_problem;

// Creates the log in the current directory and writes its header. An old log there is kept
// first under the next free number (kept_log_number); when it cannot be kept, or the log
// cannot be created, guiding runs without a log and track_log_problem says why.
void open_track_log();
// Closes the log when it is open.
void close_track_log();
// The line of this cycle, when the log is open. Each line is on the disk when this returns,
// so that a crash or a power cut loses at most the line being written. A line that cannot
// be written (a full disk) is lost, and track_log_problem says so.
void write_track_log_line();
// The line of this cycle from the guider's state, at the time of day given.
TrackLogLine track_log_line_now(int hour, int minute, int second);

// Old logs are kept as TRACKLOG.001 to TRACKLOG.999.
inline constexpr int KEPT_LOG_LAST = 999;
// The number to keep the old log under, given the numbers already in use: one after the
// highest, so that the numbers follow the order of the runs; once 999 is in use, the
// lowest free one; 0 when all are in use.
int kept_log_number(const std::vector<int>& in_use);
// The DOS name of a kept log: "TRACKLOG.007" for 7.
std::string kept_log_name(int number);
