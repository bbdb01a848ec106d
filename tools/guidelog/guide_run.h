// A guiding run as its tracking log records it, and what the guide-log tools derive from it:
// the lock position and image scale the logged errors imply, the errors in pixels, the time
// of each cycle since the first, and the relay pulses the run sent.
#pragma once

#include "core/pixel_scale.h"
#include "tracking/track_log_line.h"

#include <vector>

struct GuideScale {
    double x_arcsec_per_pixel = 0.0;
    double y_arcsec_per_line = 0.0;
};

GuideScale scale_of_focal_length(double inches);
// The scale of a pixel width given for both axes, the line's from the pixel aspect.
GuideScale scale_of_pixel(double x_arcsec_per_pixel);
double focal_length_mm(const GuideScale& scale);

// The desired position of a Fixed run is a whole pixel and line, and every logged error is
// (position - lock) x scale; both are recovered from the lines with a star.
struct LockFit {
    bool found = false;
    bool from_log = false; // the scale came from the log (else from the scale given)
    int lock_x = 0;
    int lock_y = 0;
    GuideScale scale;     // the scale given, else the log's
    GuideScale log_scale; // what the log implies (when from_log)
    // Largest difference between a logged error and scale x (position - lock); a few
    // hundredths of an arcsecond come from the log's rounding.
    double worst_misfit_arcsec = 0.0;
};

// given: the image scale from the user, or nullptr. It is used to place the lock when the
// star did not move enough for the log to give the scale, and it is the scale reported.
LockFit fit_lock(const std::vector<TrackLogLine>& lines, const GuideScale* given);

struct RunPulse {
    int x_ms = 0; // X (RA) pulse: duration and the direction it moves the star
    int y_ms = 0;
    char x_dir = 0; // 'W' for a positive X error (the X- relay), 'E' for a negative (X+)
    char y_dir = 0; // 'S' for a positive Y error (the Y- relay), 'N' for a negative (Y+)
    double x_window_mean_pixels = 0.0; // the averaged errors the pulses correct
    double y_window_mean_lines = 0.0;
};

struct GuideRun {
    // The log's lines; with a scale given, the errors of the lines with a star are in
    // arcseconds at that scale.
    std::vector<TrackLogLine> lines;
    LockFit lock;
    // Seconds since the first line; lines written in the same second share it evenly.
    std::vector<double> elapsed_seconds;
    // Whole seconds since the first line, midnight wraps counted.
    std::vector<long> clock_seconds;
    // Errors in pixels and lines (0 in a cycle without a star, or when the lock is unknown).
    std::vector<double> err_x_pixels;
    std::vector<double> err_y_lines;
    // Cycles with a star that make up one averaging window (the run's Average_count),
    // inferred from which cycles carry a correction.
    int window_length = 1;
    std::vector<RunPulse> pulses; // per line
};

GuideRun analyse_run(const std::vector<TrackLogLine>& lines, const GuideScale* given);

struct AxisFigures {
    double x = 0.0;
    double y = 0.0;
    double total = 0.0;
};

struct GuideStats {
    int cycles = 0;
    int lost = 0; // cycles without a star
    double duration_seconds = 0.0;
    // About the lock position, over the cycles with a star. Peak: the largest error on each
    // axis, and the largest distance.
    AxisFigures rms_arcsec;
    AxisFigures peak_arcsec;
    // The mean error (its total the distance of the mean from the lock), and the RMS about
    // it: the scatter without the run's steady offset, which is what guide-log viewers call
    // the RMS. On each axis RMS about the lock^2 = RMS about the mean^2 + mean^2.
    AxisFigures mean_arcsec;
    AxisFigures rms_about_mean_arcsec;
    bool pixels_known = false;
    AxisFigures rms_pixels; // X in pixels, Y in lines, totals in pixel widths
    AxisFigures peak_pixels;
    AxisFigures mean_pixels;
    AxisFigures rms_about_mean_pixels;
};

GuideStats run_stats(const GuideRun& run);
