#include "tools/guidelog/guide_run.h"

#include "tracking/relay_pulse.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Below this spread of the star's positions (pixels, rms) the log does not tell the scale.
constexpr double MIN_POSITION_SPREAD = 0.02;
constexpr long SECONDS_PER_DAY = 86400;

struct AxisSamples {
    std::vector<double> position;
    std::vector<double> error_arcsec;
};

struct AxisFit {
    bool found = false;
    int lock = 0;
    double scale = 0.0;
};

// Least squares of error against position: the slope is the scale, the lock the position of
// no error (rounded: the desired position is a whole pixel).
AxisFit fit_axis(const AxisSamples& s) {
    AxisFit fit;
    const size_t n = s.position.size();
    if (n < 2) {
        return fit;
    }
    const double mean_p = std::accumulate(s.position.begin(), s.position.end(), 0.0) / n;
    const double mean_e = std::accumulate(s.error_arcsec.begin(), s.error_arcsec.end(), 0.0) / n;
    double spp = 0.0;
    double spe = 0.0;
    for (size_t i = 0; i < n; ++i) {
        spp += (s.position[i] - mean_p) * (s.position[i] - mean_p);
        spe += (s.position[i] - mean_p) * (s.error_arcsec[i] - mean_e);
    }
    if (spp / n < MIN_POSITION_SPREAD * MIN_POSITION_SPREAD || spe <= 0.0) {
        return fit;
    }
    fit.scale = spe / spp;
    fit.lock = static_cast<int>(std::lround(mean_p - mean_e / fit.scale));
    fit.found = true;
    return fit;
}

// The lock of an axis whose scale is known.
int lock_for_scale(const AxisSamples& s, double scale) {
    double sum = 0.0;
    for (size_t i = 0; i < s.position.size(); ++i) {
        sum += s.position[i] - s.error_arcsec[i] / scale;
    }
    return static_cast<int>(std::lround(sum / static_cast<double>(s.position.size())));
}

// The pixel-width scale that best fits both axes with their locks (a line is LINE_ASPECT
// pixel widths high).
double joint_scale(const AxisSamples& x, const AxisSamples& y, int lock_x, int lock_y) {
    double num = 0.0;
    double den = 0.0;
    for (size_t i = 0; i < x.position.size(); ++i) {
        const double dx = x.position[i] - lock_x;
        const double dy = (y.position[i] - lock_y) * LINE_ASPECT;
        num += x.error_arcsec[i] * dx + y.error_arcsec[i] * dy;
        den += dx * dx + dy * dy;
    }
    return den > 0.0 ? num / den : 0.0;
}

double worst_misfit(const AxisSamples& s, int lock, double scale) {
    double worst = 0.0;
    for (size_t i = 0; i < s.position.size(); ++i) {
        worst = std::max(worst, std::fabs(s.error_arcsec[i] - scale * (s.position[i] - lock)));
    }
    return worst;
}

long seconds_of_day(const TrackLogLine& line) {
    return line.hour * 3600L + line.minute * 60L + line.second;
}

void time_lines(GuideRun& run) {
    const size_t n = run.lines.size();
    run.clock_seconds.resize(n);
    run.elapsed_seconds.resize(n);
    long day_offset = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && seconds_of_day(run.lines[i]) < seconds_of_day(run.lines[i - 1])) {
            day_offset += SECONDS_PER_DAY; // past midnight
        }
        run.clock_seconds[i] =
            seconds_of_day(run.lines[i]) + day_offset - seconds_of_day(run.lines[0]);
    }
    for (size_t first = 0; first < n;) {
        size_t end = first;
        while (end < n && run.clock_seconds[end] == run.clock_seconds[first]) {
            ++end;
        }
        for (size_t i = first; i < end; ++i) {
            run.elapsed_seconds[i] =
                run.clock_seconds[i] + static_cast<double>(i - first) / (end - first);
        }
        first = end;
    }
}

bool carries_correction(const TrackLogLine& line) {
    return star_found(line) && (line.corr_x_seconds > 0.0 || line.corr_y_seconds > 0.0);
}

// A window completes every window_length cycles with a star, and only a completed window
// has corrections: the length divides the number of every cycle with a star that has one.
int infer_window_length(const std::vector<TrackLogLine>& lines) {
    int length = 0;
    int ordinal = 0;
    for (const TrackLogLine& line : lines) {
        if (star_found(line)) {
            ++ordinal;
            if (carries_correction(line)) {
                length = std::gcd(length, ordinal);
            }
        }
    }
    return length > 0 ? length : 1;
}

// The pulse of a logged correction, as the program times it (whole hundredths).
int pulse_ms(double seconds) { return 10 * correction_hundredths(seconds); }

void find_pulses(GuideRun& run) {
    run.window_length = infer_window_length(run.lines);
    run.pulses.assign(run.lines.size(), RunPulse{});
    std::vector<size_t> star_lines;
    for (size_t i = 0; i < run.lines.size(); ++i) {
        const TrackLogLine& line = run.lines[i];
        if (!star_found(line)) {
            continue;
        }
        star_lines.push_back(i);
        if (!carries_correction(line) || star_lines.size() % run.window_length != 0) {
            continue;
        }
        double sum_x = 0.0, sum_y = 0.0, sum_x_px = 0.0, sum_y_px = 0.0;
        for (size_t k = star_lines.size() - run.window_length; k < star_lines.size(); ++k) {
            const size_t j = star_lines[k];
            sum_x += run.lines[j].err_x_arcsec;
            sum_y += run.lines[j].err_y_arcsec;
            sum_x_px += run.err_x_pixels[j];
            sum_y_px += run.err_y_lines[j];
        }
        RunPulse& p = run.pulses[i];
        p.x_ms = pulse_ms(line.corr_x_seconds);
        p.y_ms = pulse_ms(line.corr_y_seconds);
        // A mean of exactly 0 is corrected on the X- (Y-) relay, as a positive one.
        p.x_dir = p.x_ms == 0 ? 0 : (sum_x >= 0.0 ? 'W' : 'E');
        p.y_dir = p.y_ms == 0 ? 0 : (sum_y >= 0.0 ? 'S' : 'N');
        p.x_window_mean_pixels = p.x_ms == 0 ? 0.0 : sum_x_px / run.window_length;
        p.y_window_mean_lines = p.y_ms == 0 ? 0.0 : sum_y_px / run.window_length;
    }
}

// The mean of the errors of the cycles with a star and the RMS about it, X and Y as given;
// the totals with Y times y_weight (1, or LINE_ASPECT for lines in pixel widths).
struct ErrorSamples {
    std::vector<double> x;
    std::vector<double> y;
};

void about_the_mean(const ErrorSamples& e, double y_weight, AxisFigures& mean, AxisFigures& rms) {
    if (e.x.empty()) {
        return;
    }
    const double n = static_cast<double>(e.x.size());
    mean.x = std::accumulate(e.x.begin(), e.x.end(), 0.0) / n;
    mean.y = std::accumulate(e.y.begin(), e.y.end(), 0.0) / n;
    double sum_sq_x = 0.0;
    double sum_sq_y = 0.0;
    for (size_t i = 0; i < e.x.size(); ++i) {
        sum_sq_x += (e.x[i] - mean.x) * (e.x[i] - mean.x);
        sum_sq_y += (e.y[i] - mean.y) * (e.y[i] - mean.y);
    }
    rms.x = std::sqrt(sum_sq_x / n);
    rms.y = std::sqrt(sum_sq_y / n);
    mean.total = std::hypot(mean.x, mean.y * y_weight);
    rms.total = std::hypot(rms.x, rms.y * y_weight);
}

void update_peak(AxisFigures& peak, double x, double y) {
    peak.x = std::max(peak.x, std::fabs(x));
    peak.y = std::max(peak.y, std::fabs(y));
    peak.total = std::max(peak.total, std::hypot(x, y));
}

} // namespace

GuideScale scale_of_focal_length(double inches) {
    return {arcsec_per_pixel(PIXEL_WIDTH_MM, inches), arcsec_per_pixel(PIXEL_HEIGHT_MM, inches)};
}

GuideScale scale_of_pixel(double x_arcsec_per_pixel) {
    return {x_arcsec_per_pixel, x_arcsec_per_pixel * LINE_ASPECT};
}

double focal_length_mm(const GuideScale& scale) {
    // arcsec_per_pixel solved for the focal length, in millimetres.
    return PIXEL_WIDTH_MM / (scale.x_arcsec_per_pixel * RADIANS_PER_ARCSEC);
}

LockFit fit_lock(const std::vector<TrackLogLine>& lines, const GuideScale* given) {
    AxisSamples x, y;
    for (const TrackLogLine& line : lines) {
        if (star_found(line)) {
            x.position.push_back(line.star_x);
            x.error_arcsec.push_back(line.err_x_arcsec);
            y.position.push_back(line.star_y);
            y.error_arcsec.push_back(line.err_y_arcsec);
        }
    }
    LockFit fit;
    if (x.position.empty()) {
        return fit;
    }
    const AxisFit fx = fit_axis(x);
    const AxisFit fy = fit_axis(y);
    double pixel_scale = 0.0;
    if (fx.found || fy.found) {
        // An axis the log cannot fit on its own takes the other's scale.
        const double from_x = fx.found ? fx.scale : fy.scale / LINE_ASPECT;
        fit.lock_x = fx.found ? fx.lock : lock_for_scale(x, from_x);
        fit.lock_y = fy.found ? fy.lock : lock_for_scale(y, from_x * LINE_ASPECT);
        pixel_scale = joint_scale(x, y, fit.lock_x, fit.lock_y);
        fit.from_log = pixel_scale > 0.0;
    }
    if (!fit.from_log) {
        if (given == nullptr || given->x_arcsec_per_pixel <= 0.0) {
            return fit;
        }
        fit.lock_x = lock_for_scale(x, given->x_arcsec_per_pixel);
        fit.lock_y = lock_for_scale(y, given->y_arcsec_per_line);
    }
    fit.found = true;
    if (fit.from_log) {
        fit.log_scale = scale_of_pixel(pixel_scale);
    }
    const bool scale_given = given != nullptr && given->x_arcsec_per_pixel > 0.0;
    fit.scale = scale_given ? *given : fit.log_scale;
    const GuideScale& fitted = fit.from_log ? fit.log_scale : *given;
    fit.worst_misfit_arcsec = std::max(worst_misfit(x, fit.lock_x, fitted.x_arcsec_per_pixel),
                                       worst_misfit(y, fit.lock_y, fitted.y_arcsec_per_line));
    return fit;
}

GuideRun analyse_run(const std::vector<TrackLogLine>& lines, const GuideScale* given) {
    GuideRun run;
    run.lines = lines;
    run.lock = fit_lock(lines, given);
    time_lines(run);
    run.err_x_pixels.assign(lines.size(), 0.0);
    run.err_y_lines.assign(lines.size(), 0.0);
    if (run.lock.found) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (star_found(lines[i])) {
                run.err_x_pixels[i] = lines[i].star_x - run.lock.lock_x;
                run.err_y_lines[i] = lines[i].star_y - run.lock.lock_y;
            }
        }
    }
    find_pulses(run);
    // A scale given replaces the one the program logged with (its focal length may have been
    // wrong): the errors in arcseconds are then the pixel errors at the given scale.
    if (run.lock.found && given != nullptr && given->x_arcsec_per_pixel > 0.0) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (star_found(lines[i])) {
                run.lines[i].err_x_arcsec = run.err_x_pixels[i] * given->x_arcsec_per_pixel;
                run.lines[i].err_y_arcsec = run.err_y_lines[i] * given->y_arcsec_per_line;
            }
        }
    }
    return run;
}

GuideStats run_stats(const GuideRun& run) {
    GuideStats stats;
    stats.cycles = static_cast<int>(run.lines.size());
    stats.pixels_known = run.lock.found;
    if (!run.lines.empty()) {
        stats.duration_seconds = static_cast<double>(run.clock_seconds.back());
    }
    AxisFigures sum_sq_arcsec, sum_sq_pixels;
    ErrorSamples arcsec, pixels;
    int with_star = 0;
    for (size_t i = 0; i < run.lines.size(); ++i) {
        const TrackLogLine& line = run.lines[i];
        if (!star_found(line)) {
            ++stats.lost;
            continue;
        }
        ++with_star;
        sum_sq_arcsec.x += line.err_x_arcsec * line.err_x_arcsec;
        sum_sq_arcsec.y += line.err_y_arcsec * line.err_y_arcsec;
        update_peak(stats.peak_arcsec, line.err_x_arcsec, line.err_y_arcsec);
        arcsec.x.push_back(line.err_x_arcsec);
        arcsec.y.push_back(line.err_y_arcsec);
        // The total distance in pixel widths: a line is LINE_ASPECT of them.
        const double x = run.err_x_pixels[i];
        const double y = run.err_y_lines[i];
        pixels.x.push_back(x);
        pixels.y.push_back(y);
        sum_sq_pixels.x += x * x;
        sum_sq_pixels.y += y * y;
        sum_sq_pixels.total += x * x + y * y * LINE_ASPECT * LINE_ASPECT;
        stats.peak_pixels.x = std::max(stats.peak_pixels.x, std::fabs(x));
        stats.peak_pixels.y = std::max(stats.peak_pixels.y, std::fabs(y));
        stats.peak_pixels.total = std::max(stats.peak_pixels.total, std::hypot(x, y * LINE_ASPECT));
    }
    if (with_star > 0) {
        stats.rms_arcsec.x = std::sqrt(sum_sq_arcsec.x / with_star);
        stats.rms_arcsec.y = std::sqrt(sum_sq_arcsec.y / with_star);
        stats.rms_arcsec.total = std::hypot(stats.rms_arcsec.x, stats.rms_arcsec.y);
        stats.rms_pixels.x = std::sqrt(sum_sq_pixels.x / with_star);
        stats.rms_pixels.y = std::sqrt(sum_sq_pixels.y / with_star);
        stats.rms_pixels.total = std::sqrt(sum_sq_pixels.total / with_star);
    }
    about_the_mean(arcsec, 1.0, stats.mean_arcsec, stats.rms_about_mean_arcsec);
    about_the_mean(pixels, LINE_ASPECT, stats.mean_pixels, stats.rms_about_mean_pixels);
    return stats;
}
