// A guiding run written as a guide log of the PHD2 guider (log version 2.5), which the
// existing guide-log viewers and analysers read.
#pragma once

#include "tools/guidelog/guide_run.h"

#include <string>

inline constexpr const char* PHD2_COLUMNS =
    "Frame,Time,mount,dx,dy,RARawDistance,DECRawDistance,RAGuideDistance,DECGuideDistance,"
    "RADuration,RADirection,DECDuration,DECDirection,XStep,YStep,StarMass,SNR,ErrorCode";
inline constexpr int PHD2_ERROR_LOW_MASS = 3; // the guider's "star lost" code for a faint star

struct CivilDate {
    int year = 2000;
    int month = 1;
    int day = 1;
};

// The whole log: its version line, one guiding section (the settings the tracking log
// knows, the column line, one row per cycle, a lost star as a dropped frame) and its end.
// X is RA and Y Dec. Distances are in pixels, the Dec ones in pixel widths (a line times
// LINE_ASPECT) so that the one pixel scale of the header gives arcseconds on both axes.
// The run's lock must be known when it has a cycle with a star.
std::string phd2_guide_log(const GuideRun& run, const CivilDate& first_line_date);

// "YYYY-MM-DD HH:MM:SS" of a moment given as a date and seconds from its midnight.
std::string phd2_timestamp(const CivilDate& date, long seconds_from_midnight);

// The date of the run's first line, from the date and time of day at which the log was last
// written (its last line, give or take a little): the log's lines carry no date.
CivilDate first_line_date(const CivilDate& written, long written_seconds_of_day,
                          const GuideRun& run);
