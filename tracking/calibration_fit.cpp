#include "tracking/calibration_fit.h"

#include <cmath>
#include <utility>

namespace {

// Unknowns: the start, the drift and the four relays' moves.
constexpr int MOST_TERMS = 6;

struct Terms {
    int count = 0;
    int relay[4] = {}; // the relay of term 2 + i
};

// The terms of the relays that were closed at all (the others cannot be told).
Terms terms_of(const CalibrationFit& fit) {
    Terms t;
    t.count = 2;
    const CalibrationSample& last = fit.samples[fit.count - 1];
    for (int r = 0; r < 4; ++r) {
        if (last.closed_s[r] > 0.0) {
            t.relay[t.count++ - 2] = r;
        }
    }
    return t;
}

void row_of(const CalibrationSample& s, const Terms& t, double* row) {
    row[0] = 1.0;
    row[1] = s.t_s;
    for (int i = 2; i < t.count; ++i) {
        row[i] = s.closed_s[t.relay[i - 2]];
    }
}

// Solves a x = b (n x n) by elimination with partial pivoting; false when singular.
bool solve(double a[MOST_TERMS][MOST_TERMS], double b[2][MOST_TERMS], int n) {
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
        std::swap(b[0][c], b[0][pivot]);
        std::swap(b[1][c], b[1][pivot]);
        for (int r = 0; r < n; ++r) {
            if (r == c) {
                continue;
            }
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < n; ++k) {
                a[r][k] -= f * a[c][k];
            }
            b[0][r] -= f * b[0][c];
            b[1][r] -= f * b[1][c];
        }
    }
    for (int r = 0; r < n; ++r) {
        b[0][r] /= a[r][r];
        b[1][r] /= a[r][r];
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
    const Terms t = terms_of(fit);
    if (fit.count < t.count + 1) {
        return false;
    }
    // The normal equations of both coordinates, which share the terms.
    double a[MOST_TERMS][MOST_TERMS] = {};
    double b[2][MOST_TERMS] = {};
    for (int i = 0; i < fit.count; ++i) {
        const CalibrationSample& s = fit.samples[i];
        double row[MOST_TERMS] = {};
        row_of(s, t, row);
        for (int j = 0; j < t.count; ++j) {
            for (int k = 0; k < t.count; ++k) {
                a[j][k] += row[j] * row[k];
            }
            b[0][j] += row[j] * s.x;
            b[1][j] += row[j] * s.y;
        }
    }
    if (!solve(a, b, t.count)) {
        return false;
    }
    solution = {};
    solution.x0 = b[0][0];
    solution.y0 = b[1][0];
    solution.drift_x = b[0][1];
    solution.drift_y = b[1][1];
    for (int i = 2; i < t.count; ++i) {
        solution.x_per_s[t.relay[i - 2]] = b[0][i];
        solution.y_per_s[t.relay[i - 2]] = b[1][i];
    }
    return true;
}
