// A guiding run written as a guide log of the PHD2 guider (log version 2.5), which the
// existing guide-log viewers and analysers read.
#pragma once

#include "core/settings.h"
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

// How far a guide pulse moves the star, in the units of the log's distances per second (the
// guider writes its calibrated rates as pixels per second): X (RA) in pixels, Y (Dec) in
// pixel widths. A viewer draws each correction as its duration times the rate.
struct GuideRates {
    double x_pixels_per_second = 0.0;
    double y_pixel_widths_per_second = 0.0;
};

// The rates of the program's correction speeds (X+_Speed and X-_Speed in pixels per second,
// Y+_Speed and Y-_Speed in lines per second, as the settings hold them: times 100): on each
// axis the mean of its two relays' speeds, the Y one in pixel widths.
GuideRates guide_rates_of_speeds(const Settings& settings);

// The whole log: its version line, one guiding section (the settings the tracking log
// knows, the column line, one row per cycle, a lost star as a dropped frame) and its end.
// X is RA and Y Dec. Distances are in pixels, the Dec ones in pixel widths (a line times
// LINE_ASPECT) so that the one pixel scale of the header gives arcseconds on both axes.
// The mount line carries the guide rates when they are given (xRate, yRate), else none.
// The run's lock must be known when it has a cycle with a star.
std::string phd2_guide_log(const GuideRun& run, const CivilDate& first_line_date,
                           const GuideRates* rates = nullptr);

// "YYYY-MM-DD HH:MM:SS" of a moment given as a date and seconds from its midnight.
std::string phd2_timestamp(const CivilDate& date, long seconds_from_midnight);

// The date of the run's first line, from the date and time of day at which the log was last
// written (its last line, give or take a little): the log's lines carry no date.
CivilDate first_line_date(const CivilDate& written, long written_seconds_of_day,
                          const GuideRun& run);
