/*
 * Draws a guiding run into a pixel buffer: an error panel above a pulse panel, both on one time
 * axis. plot_run sizes and clears the picture, takes the value range of each panel from the run,
 * then draws the frames before the data so that curves and bars lie on top of the grid. Times
 * become columns through x_of and values become rows through y_of with the panel's PlotArea, so
 * the axis ticks, curves and bars line up. The run's lines, pulses and elapsed_seconds are read by
 * the same index and must have equal lengths, as analyse_run leaves them.
 */
#include "tools/guidelog/guide_plot.h"

#include "platform/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint32_t BACKGROUND = 0xffffff;
constexpr uint32_t INK = 0x202020;
constexpr uint32_t GRID = 0xdcdcdc;
// The value labels stand left of this edge with a gap of 6 pixels, which leaves 74 pixels, or nine
// glyphs, before a label is clipped.
constexpr int LEFT = 80;
constexpr int RIGHT = PLOT_WIDTH - 24;
constexpr int ERROR_TOP = 64;
constexpr int ERROR_BOTTOM = 350;
constexpr int PULSE_TOP = 392;
constexpr int PULSE_BOTTOM = 548;
// Also the number of bits tested in a glyph row: the mask starts at 0x80, so a row holds at most 8
// columns.
constexpr int GLYPH_WIDTH = 8;

// Holds a reference, so the picture must outlive the canvas, and its pixels must already have
// width x height elements. The other drawing methods go through dot, which drops points off the
// picture; callers need no clipping of their own.
struct Canvas {
    ScreenPicture& picture;

    void dot(int x, int y, uint32_t colour) {
        if (x >= 0 && y >= 0 && x < picture.width && y < picture.height) {
            picture.pixels[static_cast<size_t>(y) * picture.width + x] = colour;
        }
    }
    // Both corners are included and may come in either order, which lets draw_pulses pass a bar's
    // end above or below its start. From x - 1 to x + 1 is three pixels wide.
    void fill(int x1, int y1, int x2, int y2, uint32_t colour) {
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
            for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) {
                dot(x, y, colour);
            }
        }
    }
    // Bresenham's line in integers, both ends included. From (0, 0) to (2, 1), dx is 2, dy is -1
    // and err starts at 1; the dots are (0, 0), (1, 1) and (2, 1).
    void line(int x1, int y1, int x2, int y2, uint32_t colour) {
        const int dx = std::abs(x2 - x1);
        const int dy = -std::abs(y2 - y1);
        const int sx = x1 < x2 ? 1 : -1;
        const int sy = y1 < y2 ? 1 : -1;
        int err = dx + dy;
        while (true) {
            dot(x1, y1, colour);
            if (x1 == x2 && y1 == y2) {
                return;
            }
            // Taken once for both tests: the first changes err, and the second must still see the
            // old value for a diagonal step to come out right.
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x1 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y1 += sy;
            }
        }
    }
    // Text in the 8 x 16 font with its top-left corner at (x, y).
    void text(int x, int y, const std::string& s, uint32_t colour) {
        const BitmapFont& font = font_8x16();
        // Without the font the plot is still drawn, only with no text.
        if (!font.loaded) {
            return;
        }
        for (size_t i = 0; i < s.size(); ++i) {
            // A plain char may be negative for codes above 127, so it is made unsigned before it
            // serves as an index.
            const auto& glyph = font.rows[static_cast<unsigned char>(s[i])];
            for (int row = 0; row < font.height; ++row) {
                for (int col = 0; col < GLYPH_WIDTH; ++col) {
                    if ((glyph[row] & (0x80 >> col)) != 0) {
                        dot(x + static_cast<int>(i) * GLYPH_WIDTH + col, y + row, colour);
                    }
                }
            }
        }
    }
};

// The least of 1, 2 and 5 times a power of ten that is at least v.
double nice_ceiling(double v) {
    // The logarithm below needs a positive value.
    if (v <= 0.0) {
        return 1.0;
    }
    const double power = std::pow(10.0, std::floor(std::log10(v)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        // The small tolerance keeps a value that is already a step, such as 0.5, from moving up to
        // the next one through rounding. For 3.2 the power is 1 and the result 5; for 7 it is 10.
        if (m * power >= v * (1.0 - 1e-9)) {
            return m * power;
        }
    }
    return 10.0 * power;
}

// At least one second, so that x_of can divide by it for an empty run or one with a single line.
double run_seconds(const GuideRun& run) {
    return run.elapsed_seconds.empty() ? 1.0 : std::max(run.elapsed_seconds.back(), 1.0);
}

// Time runs between the panels' edges less a margin, so that the first and last pulses
// stay clear of the frame.
constexpr int TIME_MARGIN = 6;

// The span is 936 - 80 - 12 = 844 pixels: time 0 falls on column 86 and the end of the run on
// column 930.
int x_of(const GuideRun& run, double seconds) {
    const int span = RIGHT - LEFT - 2 * TIME_MARGIN;
    return LEFT + TIME_MARGIN + static_cast<int>(std::lround(seconds / run_seconds(run) * span));
}

// Rows count downwards, so a higher value gives a smaller y. In the error panel, 286 rows high, 0
// lies halfway at row 350 - 143 = 207. The area's high must differ from its low; the minimum
// ranges in the two area functions see to that.
int y_of(const PlotArea& a, double v) {
    const double f = (v - a.low) / (a.high - a.low);
    return a.bottom - static_cast<int>(std::lround(f * (a.bottom - a.top)));
}

// The pattern must take exactly one double; text beyond 31 characters is cut.
std::string number(const char* pattern, double v) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, v);
    return text;
}

// Frame, zero line and value labels of a panel.
void draw_panel(Canvas& c, const PlotArea& a, const char* unit_pattern, const std::string& label) {
    // The grid is placed at fractions of high alone, which relies on low being -high. The lines at
    // -1 and 1 coincide with the frame and are drawn over by it below.
    for (const double f : {-1.0, -0.5, 0.5, 1.0}) {
        const double v = f * a.high;
        const int y = y_of(a, v);
        c.line(a.left, y, a.right, y, GRID);
        const std::string t = number(unit_pattern, v);
        // Right-aligned by the text's length, and raised by half the 16-row glyph to centre it on
        // the grid line.
        c.text(a.left - 6 - GLYPH_WIDTH * static_cast<int>(t.size()), y - 8, t, INK);
    }
    const int zero = y_of(a, 0.0);
    c.line(a.left, zero, a.right, zero, INK);
    c.text(a.left - 6 - GLYPH_WIDTH, zero - 8, "0", INK);
    c.line(a.left, a.top, a.right, a.top, INK);
    c.line(a.left, a.bottom, a.right, a.bottom, INK);
    c.line(a.left, a.top, a.left, a.bottom, INK);
    c.line(a.right, a.top, a.right, a.bottom, INK);
    c.text(a.left + 6, a.top + 4, label, INK);
}

void draw_time_axis(Canvas& c, const GuideRun& run) {
    // An eighth of the run rounded up to a round step gives at most eight intervals: 600 s gives
    // 75, hence a tick each 100 s.
    const double step = nice_ceiling(run_seconds(run) / 8.0);
    // The tolerance keeps the last tick when the repeated additions end slightly above the run's
    // length.
    for (double t = 0.0; t <= run_seconds(run) + 1e-9; t += step) {
        const int x = x_of(run, t);
        c.line(x, PULSE_BOTTOM, x, PULSE_BOTTOM + 4, INK);
        const std::string s = number("%g", t);
        c.text(x - GLYPH_WIDTH * static_cast<int>(s.size()) / 2, PULSE_BOTTOM + 6, s, INK);
    }
    c.text(RIGHT - 8 * GLYPH_WIDTH, PULSE_BOTTOM + 24, "time (s)", INK);
}

void draw_errors(Canvas& c, const GuideRun& run, const PlotArea& a) {
    bool have_previous = false;
    int px = 0, pyx = 0, pyy = 0;
    for (size_t i = 0; i < run.lines.size(); ++i) {
        const TrackLogLine& line = run.lines[i];
        const int x = x_of(run, run.elapsed_seconds[i]);
        // A lost cycle leaves the previous point as it was, so the curves join the points on
        // either side of the gap across the mark.
        if (!star_found(line)) {
            c.line(x, a.top + 1, x, a.bottom - 1, PLOT_LOST_COLOUR);
            continue;
        }
        const double limit = a.high;
        // nice_ceiling may return a hair less than the largest error, and the clamp holds such a
        // point inside the panel.
        const int yx = y_of(a, std::clamp(line.err_x_arcsec, -limit, limit));
        const int yy = y_of(a, std::clamp(line.err_y_arcsec, -limit, limit));
        if (have_previous) {
            c.line(px, pyx, x, yx, PLOT_X_COLOUR);
            c.line(px, pyy, x, yy, PLOT_Y_COLOUR);
        }
        c.fill(x - 1, yx - 1, x + 1, yx + 1, PLOT_X_COLOUR);
        c.fill(x - 1, yy - 1, x + 1, yy + 1, PLOT_Y_COLOUR);
        have_previous = true;
        px = x;
        pyx = yx;
        pyy = yy;
    }
}

// A pulse is drawn up for a correction of a positive error (W, S) and down for a negative.
void draw_pulses(Canvas& c, const GuideRun& run, const PlotArea& a) {
    const int zero = y_of(a, 0.0);
    for (size_t i = 0; i < run.pulses.size(); ++i) {
        const RunPulse& p = run.pulses[i];
        const int x = x_of(run, run.elapsed_seconds[i]);
        // A zero duration is skipped, since fill includes both ends and would still leave a mark
        // on the zero line. X takes the two columns left of the cycle's time and Y the two right
        // of it, so simultaneous pulses don't cover each other.
        if (p.x_ms > 0) {
            const double s = (p.x_dir == 'W' ? 1.0 : -1.0) * p.x_ms / 1000.0;
            c.fill(x - 2, zero, x - 1, y_of(a, s), PLOT_X_COLOUR);
        }
        if (p.y_ms > 0) {
            const double s = (p.y_dir == 'S' ? 1.0 : -1.0) * p.y_ms / 1000.0;
            c.fill(x + 1, zero, x + 2, y_of(a, s), PLOT_Y_COLOUR);
        }
    }
}

std::string title(const GuideStats& stats, const std::string& name) {
    char text[200];
    // A long name is cut to the buffer, and the figures after it are lost first. The result is
    // copied to t before the buffer is used again for the pixel figures.
    std::snprintf(text, sizeof text, "%s: RMS about the lock X %.2f\"  Y %.2f\"  total %.2f\"",
                  name.c_str(), stats.rms_arcsec.x, stats.rms_arcsec.y, stats.rms_arcsec.total);
    std::string t = text;
    if (stats.pixels_known) {
        std::snprintf(text, sizeof text, "  (%.2f px, %.2f lines, %.2f px)", stats.rms_pixels.x,
                      stats.rms_pixels.y, stats.rms_pixels.total);
        t += text;
    }
    return t;
}

} // namespace

PlotArea plot_error_area(const GuideRun& run) {
    double largest = 0.0;
    for (const TrackLogLine& line : run.lines) {
        if (star_found(line)) {
            largest =
                std::max({largest, std::fabs(line.err_x_arcsec), std::fabs(line.err_y_arcsec)});
        }
    }
    // The floor of 0.5 arcseconds keeps a quiet run from being magnified to fill the panel, and
    // gives a usable range when no cycle has a star. A largest error of 1.3 gives -2 to 2.
    const double high = nice_ceiling(std::max(largest, 0.5));
    return {LEFT, RIGHT, ERROR_TOP, ERROR_BOTTOM, -high, high};
}

PlotArea plot_pulse_area(const GuideRun& run) {
    int longest = 0;
    for (const RunPulse& p : run.pulses) {
        longest = std::max({longest, p.x_ms, p.y_ms});
    }
    // Milliseconds become seconds here: a longest pulse of 350 ms gives 0.35 and a range of -0.5
    // to 0.5. Without pulses the range is -0.1 to 0.1.
    const double high = nice_ceiling(std::max(longest / 1000.0, 0.1));
    return {LEFT, RIGHT, PULSE_TOP, PULSE_BOTTOM, -high, high};
}

void plot_run(const GuideRun& run, const GuideStats& stats, const std::string& name,
              ScreenPicture& picture) {
    picture.width = PLOT_WIDTH;
    picture.height = PLOT_HEIGHT;
    // Overwrites whatever a reused picture held, and must come before any drawing because dot
    // checks only width and height.
    picture.pixels.assign(static_cast<size_t>(PLOT_WIDTH) * PLOT_HEIGHT, BACKGROUND);
    Canvas c{picture};
    c.text(LEFT, 8, title(stats, name), INK);
    char counts[120];
    std::snprintf(counts, sizeof counts,
                  "%d %s, %d without a star, %.0f s; RMS about the mean X %.2f\"  Y %.2f\"",
                  stats.cycles, stats.cycles == 1 ? "cycle" : "cycles", stats.lost,
                  stats.duration_seconds, stats.rms_about_mean_arcsec.x,
                  stats.rms_about_mean_arcsec.y);
    c.text(LEFT, 28, counts, INK);
    const PlotArea errors = plot_error_area(run);
    const PlotArea pulses = plot_pulse_area(run);
    draw_panel(c, errors, "%+.1f\"", "error (arcsec)");
    draw_panel(c, pulses, "%+.2f", "pulse (s): up for W/S, down for E/N");
    draw_errors(c, run, errors);
    draw_pulses(c, run, pulses);
    draw_time_axis(c, run);
    // The legend offsets count glyphs back from the right edge, so a longer entry needs the ones
    // before it moved left.
    c.text(RIGHT - 30 * GLYPH_WIDTH, ERROR_TOP + 4, "X (RA)", PLOT_X_COLOUR);
    c.text(RIGHT - 22 * GLYPH_WIDTH, ERROR_TOP + 4, "Y (Dec)", PLOT_Y_COLOUR);
    c.text(RIGHT - 13 * GLYPH_WIDTH, ERROR_TOP + 4, "star lost", 0xc06060);
}
