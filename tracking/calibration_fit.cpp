#include "tracking/calibration_fit.h"

#include <cmath>
#include <functional>
#include <utility>

namespace {

// The terms a fit can use: the start, the time (the drift), and each relay's closing time.
constexpr int TERM_START = 0;
constexpr int TERM_TIME = 1;
constexpr int TERM_RELAY = 2; // + relay
constexpr int MOST_TERMS = 6;
// Rounds of the fit of the drift along each axis and of the relays' moves across it.
constexpr int FIT_ROUNDS = 4;

double term_value(const CalibrationSample& s, int term) {
    if (term == TERM_START) {
        return 1.0;
    }
    return term == TERM_TIME ? s.t_s : s.closed_s[term - TERM_RELAY];
}

// Solves a x = b (n x n) by elimination with partial pivoting; false when singular.
bool solve(double a[MOST_TERMS][MOST_TERMS], double b[MOST_TERMS], int n) {
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) {
                pivot = r;
            }
        }
        if (std::fabs(a[pivot][c]) < 1e-9) {
            return false;
        }
        for (int k = 0; k < n; ++k) {
            std::swap(a[c][k], a[pivot][k]);
        }
        std::swap(b[c], b[pivot]);
        for (int r = 0; r < n; ++r) {
            if (r != c) {
                const double f = a[r][c] / a[c][c];
                for (int k = c; k < n; ++k) {
                    a[r][k] -= f * a[c][k];
                }
                b[r] -= f * b[c];
            }
        }
    }
    for (int r = 0; r < n; ++r) {
        b[r] /= a[r][r];
    }
    return true;
}

// The least-squares coefficients of the terms for the value of each sample.
bool least_squares(const CalibrationFit& fit, const int* terms, int n,
                   const std::function<double(const CalibrationSample&)>& value, double* coef) {
    if (fit.count <= n) {
        return false;
    }
    double a[MOST_TERMS][MOST_TERMS] = {};
    double b[MOST_TERMS] = {};
    for (int i = 0; i < fit.count; ++i) {
        const CalibrationSample& s = fit.samples[i];
        const double v = value(s);
        for (int j = 0; j < n; ++j) {
            const double tj = term_value(s, terms[j]);
            for (int k = 0; k < n; ++k) {
                a[j][k] += tj * term_value(s, terms[k]);
            }
            b[j] += tj * v;
        }
    }
    if (!solve(a, b, n)) {
        return false;
    }
    for (int j = 0; j < n; ++j) {
        coef[j] = b[j];
    }
    return true;
}

double coordinate(const CalibrationSample& s, int axis) { return axis == 0 ? s.x : s.y; }

// The relays of an axis (0: X+ and X-, 1: Y+ and Y-) that were closed at all: the others
// cannot be told apart from the start.
int closed_relays(const CalibrationFit& fit, int axis, int* relays) {
    int n = 0;
    const CalibrationSample& last = fit.samples[fit.count - 1];
    for (int r = 2 * axis; r < 2 * axis + 2; ++r) {
        if (last.closed_s[r] > 0.0) {
            relays[n++] = r;
        }
    }
    return n;
}

// Along an axis: its start, its drift and its own relays' moves, with the other axis'
// relays' moves across it (as known so far) taken out.
bool fit_along(const CalibrationFit& fit, int axis, const double* across, double& start,
               double& drift, double* along) {
    int relays[2];
    const int own = closed_relays(fit, axis, relays);
    int terms[MOST_TERMS] = {TERM_START, TERM_TIME};
    for (int i = 0; i < own; ++i) {
        terms[2 + i] = TERM_RELAY + relays[i];
    }
    const int other = 2 * (1 - axis);
    double coef[MOST_TERMS] = {};
    const auto value = [&](const CalibrationSample& s) {
        return coordinate(s, axis) - across[other] * s.closed_s[other] -
               across[other + 1] * s.closed_s[other + 1];
    };
    if (!least_squares(fit, terms, 2 + own, value, coef)) {
        return false;
    }
    start = coef[0];
    drift = coef[1];
    for (int i = 0; i < own; ++i) {
        along[relays[i]] = coef[2 + i];
    }
    return true;
}

// Across an axis: with its drift known, the moves of the other axis' relays on it.
bool fit_across(const CalibrationFit& fit, int axis, double drift, double* moves) {
    int relays[2];
    const int n = closed_relays(fit, 1 - axis, relays);
    int terms[MOST_TERMS] = {TERM_START, TERM_RELAY + 2 * axis, TERM_RELAY + 2 * axis + 1};
    int count = 3;
    for (int i = 0; i < n; ++i) {
        terms[count++] = TERM_RELAY + relays[i];
    }
    double coef[MOST_TERMS] = {};
    const auto value = [&](const CalibrationSample& s) {
        return coordinate(s, axis) - drift * s.t_s;
    };
    if (!least_squares(fit, terms, count, value, coef)) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        moves[relays[i]] = coef[3 + i];
    }
    return true;
}

} // namespace

void calibration_fit_add(CalibrationFit& fit, const CalibrationSample& sample) {
    if (fit.count < CALIBRATION_MOST_SAMPLES) {
        fit.samples[fit.count++] = sample;
    }
}

bool calibration_fit_solve(const CalibrationFit& fit, CalibrationSolution& solution) {
    if (fit.count == 0) {
        return false;
    }
    // Each axis' drift is told by the time its own relays are open; the moves of the other
    // axis' relays across it (small while the camera is square to the mount) are taken out
    // as they become known, a few rounds over.
    CalibrationSolution s;
    for (int round = 0; round < FIT_ROUNDS; ++round) {
        if (!fit_along(fit, 0, s.x_per_s, s.x0, s.drift_x, s.x_per_s) ||
            !fit_along(fit, 1, s.y_per_s, s.y0, s.drift_y, s.y_per_s)) {
            return false;
        }
        if (!fit_across(fit, 0, s.drift_x, s.x_per_s) ||
            !fit_across(fit, 1, s.drift_y, s.y_per_s)) {
            return false;
        }
    }
    solution = s;
    return true;
}
