// The measurements of a calibration and the straight-line model fitted to them: the star's
// position is where it started, plus a steady drift over time, plus each relay's move per
// second for the time it was closed. Fitting all of them at once keeps the drift of the
// mount out of the relays' speeds.
#pragma once

inline constexpr int CALIBRATION_MOST_SAMPLES = 64;

struct CalibrationSample {
    double t_s = 0.0;        // the middle of the exposure, from the start
    double closed_s[4] = {}; // each relay's closing time so far
    double x = 0.0, y = 0.0; // the star's position (pixel, line)
};

struct CalibrationFit {
    CalibrationSample samples[CALIBRATION_MOST_SAMPLES] = {};
    int count = 0;
};

// The model's coefficients: drift and each relay's move, in pixels (x) and lines (y) per
// second; a relay never closed moves nothing.
struct CalibrationSolution {
    double x0 = 0.0, y0 = 0.0;
    double drift_x = 0.0, drift_y = 0.0;
    double x_per_s[4] = {};
    double y_per_s[4] = {};
};

// Adds a sample (none beyond CALIBRATION_MOST_SAMPLES).
void calibration_fit_add(CalibrationFit& fit, const CalibrationSample& sample);
// The solution of a few rounds of least-squares fits on each axis (its start, drift and own
// relays, then the other axis' relays across it), started from no move across. It is not the
// joint least squares, which a calibration's steps leave far noisier (the time and a relay's
// closing grow together); on a turned camera it keeps part of the error of that start.
// False when the samples do not determine it.
bool calibration_fit_solve(const CalibrationFit& fit, CalibrationSolution& solution);
