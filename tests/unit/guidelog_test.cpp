/*
 * Checks the way from a tracking log's text to what is made of it, with small logs whose figures
 * can be worked out by hand. The text becomes TrackLogLine records through read_track_log,
 * analyse_run turns those into a GuideRun (lock, scale, elapsed times, pulses), and the run goes
 * to run_stats, phd2_guide_log or plot_run. No state passes between tests, but many of them read
 * tracklog_window3.txt: eight cycles, the fourth without a star, at 2 arcseconds a pixel. A change
 * to that log therefore moves expected values in the statistics, the pulses and the PHD2 rows
 * together.
 */
#include "platform/files.h"
#include "tests/phd2_log_reader.h"
#include "tools/guidelog/guide_plot.h"
#include "tools/guidelog/guide_run.h"
#include "tools/guidelog/phd2_log.h"
#include "tracking/track_log_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A failed read is recorded without ending the test, since a fatal assertion cannot stand in a
// function that returns a value. The caller goes on with whatever the text then holds, so later
// failures in the same test may only follow from this one.
std::string fixture(const char* name) {
    std::string text;
    EXPECT_EQ(plat_read_file(std::string(FIXTURE_DIR) + "/" + name, 1 << 20, text), 0) << name;
    return text;
}

// A null scale leaves analyse_run to recover the scale from the logged errors; a given one takes
// its place. A text that is not a log is recorded as a failure here, but its lines are still
// analysed.
GuideRun run_of(const char* name, const GuideScale* scale = nullptr) {
    const TrackLogRead log = read_track_log(fixture(name));
    EXPECT_TRUE(log.is_track_log);
    return analyse_run(log.lines, scale);
}

// Formats a line, parses it back and formats it again. The texts are compared, not the fields,
// because two decimals lose digits: 96.234 is written as 96.23 and comes back as 96.23, which
// gives the same text.
TEST(TrackLogLine, WrittenInTheLogsColumnFormat) {
    struct Case {
        const char* rule;
        TrackLogLine line;
        const char* text;
    };
    const Case cases[] = {
        {"morning hour padded with a blank, signed errors",
         {9, 5, 3, 1234, 96.234, 83.5, 0.456, -1.234, 0.25, 0.0},
         " 9:05:03\t  1234\t 96.23\t 83.50\t +0.46\t -1.23\t  0.25\t  0.00\n"},
        {"lost star: position -1.00, last errors and corrections kept",
         {23, 59, 59, 17, -1.0, -1.0, 0.0, 12.5, 10.0, 3.456},
         "23:59:59\t    17\t -1.00\t -1.00\t +0.00\t+12.50\t 10.00\t  3.46\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_track_log_line(c.line), c.text) << c.rule;
        TrackLogLine back;
        std::string text = c.text;
        // The parser takes a line without its end, which the formatter writes.
        text.pop_back();
        ASSERT_TRUE(parse_track_log_line(text, back)) << c.rule;
        EXPECT_EQ(format_track_log_line(back), c.text) << c.rule;
    }
}

// A line counts only when its eight columns are all there, in range, and used up to their last
// character. A partly readable number such as 1.0x must fail, not pass as 1.0.
TEST(TrackLogLine, RejectsWhatIsNotAWholeLine) {
    const char* const bad[] = {
        "",
        "25:00:00\t 1\t 1.00\t 1.00\t +0.00\t +0.00\t 0.00\t 0.00",     // no such hour
        "12:60:00\t 1\t 1.00\t 1.00\t +0.00\t +0.00\t 0.00\t 0.00",     // no such minute
        "12:00:00\t 1\t 1.00\t 1.00\t +0.00\t +0.00\t 0.00",            // a column short
        "12:00:00\t 1\t 1.00\t 1.00\t +0.00\t +0.00\t 0.00\t 0.00\t 1", // one too many
        "12:00:00\t 1\t 1.0x\t 1.00\t +0.00\t +0.00\t 0.00\t 0.00",     // junk in a number
        "12:00:00\t 1\t nan\t 1.00\t +0.00\t +0.00\t 0.00\t 0.00",      // not a number
        "12:00:00\t 1.5\t 1.00\t 1.00\t +0.00\t +0.00\t 0.00\t 0.00",   // Bright is whole
    };
    for (const char* text : bad) {
        TrackLogLine line;
        EXPECT_FALSE(parse_track_log_line(text, line)) << text;
    }
}

TEST(TrackLogRead, KeepsTheWholeLinesAndNamesWhatItSkipped) {
    const TrackLogRead log = read_track_log(fixture("tracklog_damaged.txt"));
    ASSERT_TRUE(log.is_track_log);
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_DOUBLE_EQ(log.lines[2].star_x, 49.75);
    EXPECT_DOUBLE_EQ(log.lines[2].corr_y_seconds, 0.58);
    EXPECT_EQ(log.blank_lines, 1);
    ASSERT_EQ(log.skipped.size(), 3u);
    EXPECT_EQ(describe_skipped(log), "1 blank line; line 5 not a log line; line 6 not a log line; "
                                     "line 8 cut short (no line end)");
}

// The header decides, even with no cycle after it. It must be the first line and complete: the
// refused texts include one with its columns missing and one with a blank line before the right
// header.
TEST(TrackLogRead, TellsALogFromOtherFiles) {
    const std::string header = TRACK_LOG_HEADER;
    EXPECT_TRUE(read_track_log(header).is_track_log);
    // A log that passed through a DOS text copy keeps its carriage returns.
    std::string dos = header.substr(0, header.size() - 1) + "\r\n" +
                      " 3:04:05\t   700\t 50.25\t 60.50\t +0.25\t -0.58\t  0.00\t  0.00\r\n";
    const TrackLogRead read = read_track_log(dos);
    EXPECT_TRUE(read.is_track_log);
    EXPECT_EQ(read.lines.size(), 1u);
    for (const char* other :
         {"", "Frame,Time,mount\n", "System Time\tBright\n",
          "\nSystem Time\tBright\tXPos\tYPos\tXEr(^s)\tYEr(^s)\tXCor\tYCor\n"}) {
        EXPECT_FALSE(read_track_log(other).is_track_log) << other;
    }
}

// The lock is a whole pixel and a whole line, so it must come out exactly. The scale is fitted to
// errors rounded to two decimals, hence the tolerance.
TEST(GuideRun, RecoversTheLockAndScaleFromTheLoggedErrors) {
    const GuideRun run = run_of("tracklog_window3.txt");
    ASSERT_TRUE(run.lock.found);
    EXPECT_TRUE(run.lock.from_log);
    EXPECT_EQ(run.lock.lock_x, 100);
    EXPECT_EQ(run.lock.lock_y, 80);
    EXPECT_NEAR(run.lock.scale.x_arcsec_per_pixel, 2.0, 0.01);
    EXPECT_NEAR(run.lock.scale.y_arcsec_per_line, 2.0 * LINE_ASPECT, 0.012);
    EXPECT_LT(run.lock.worst_misfit_arcsec, 0.01);
}

TEST(GuideRun, AStarThatDidNotMoveNeedsTheScaleGiven) {
    std::vector<TrackLogLine> lines(5, TrackLogLine{1, 2, 3, 500, 40.30, 50.20, 0.3, 0.2, 0, 0});
    EXPECT_FALSE(analyse_run(lines, nullptr).lock.found);
    const GuideScale given = scale_of_pixel(1.0);
    const GuideRun run = analyse_run(lines, &given);
    ASSERT_TRUE(run.lock.found);
    EXPECT_FALSE(run.lock.from_log);
    EXPECT_EQ(run.lock.lock_x, 40);
    EXPECT_EQ(run.lock.lock_y, 50);
    EXPECT_NEAR(run.err_x_pixels[0], 0.30, 1e-9);
}

// The lost cycle counts among the eight but not in the means, so the sums are divided by 7. On X,
// the sum of squares is 0.56 in pixels and four times that, 2.24, in arcseconds, as the scale is
// 2.
TEST(GuideRun, StatsAboutTheLockOverTheCyclesWithAStar) {
    const GuideStats s = run_stats(run_of("tracklog_window3.txt"));
    EXPECT_EQ(s.cycles, 8);
    EXPECT_EQ(s.lost, 1);
    EXPECT_DOUBLE_EQ(s.duration_seconds, 5.0);
    ASSERT_TRUE(s.pixels_known);
    EXPECT_NEAR(s.rms_pixels.x, std::sqrt(0.56 / 7), 1e-9);
    EXPECT_NEAR(s.rms_pixels.y, std::sqrt(0.31 / 7), 1e-9);
    EXPECT_NEAR(s.rms_arcsec.x, std::sqrt(2.24 / 7), 1e-9);
    EXPECT_NEAR(s.rms_arcsec.total, std::hypot(s.rms_arcsec.x, s.rms_arcsec.y), 1e-12);
    EXPECT_DOUBLE_EQ(s.peak_arcsec.x, 1.0);
    // The arcsecond peak is the error as logged, to two decimals: 0.4 lines at 2 arcseconds a
    // pixel is about 0.931, written 0.93. The pixel peak comes out as a plain 0.4.
    EXPECT_DOUBLE_EQ(s.peak_arcsec.y, 0.93);
    EXPECT_NEAR(s.peak_pixels.x, 0.5, 1e-9);
    EXPECT_NEAR(s.peak_pixels.y, 0.4, 1e-9);
}

// A guide-log viewer's RMS is about the mean error; the tool gives that beside the RMS about
// the lock. A star held off its lock by a steady 1.3 pixels, scattered by 0.1 about that:
// 1.30" about the lock, 0.10" about the mean. On each axis the two differ by the mean.
TEST(GuideRun, StatsAboutTheMeanAreTheScatterWithoutTheSteadyOffset) {
    // X alternates between 41.4 and 41.2 about a lock of 40, so its errors are 1.4 and 1.2. Y
    // moves the opposite way about its own lock, with no offset. Both axes have to move for the
    // log to yield its scale.
    std::vector<TrackLogLine> lines;
    for (int i = 0; i < 8; ++i) {
        const double jitter = i % 2 == 0 ? 0.1 : -0.1;
        const double x = 41.3 + jitter;
        const double y = 30.0 - jitter;
        lines.push_back({1, 0, i, 500, x, y, x - 40.0, (y - 30.0) * LINE_ASPECT, 0, 0});
    }
    const GuideStats offset = run_stats(analyse_run(lines, nullptr));
    ASSERT_TRUE(offset.pixels_known);
    EXPECT_NEAR(offset.rms_arcsec.x, std::hypot(1.3, 0.1), 1e-6);
    EXPECT_NEAR(offset.mean_arcsec.x, 1.3, 1e-9);
    EXPECT_NEAR(offset.rms_about_mean_arcsec.x, 0.1, 1e-9);
    EXPECT_NEAR(offset.rms_about_mean_arcsec.y, 0.1 * LINE_ASPECT, 1e-9);
    EXPECT_NEAR(offset.rms_about_mean_pixels.y, 0.1, 1e-9);
    // The total in pixels is in pixel widths, so the Y scatter is stretched by the line's aspect
    // before the two are combined: 0.1 and about 0.116 give about 0.153.
    EXPECT_NEAR(offset.rms_about_mean_pixels.total, std::hypot(0.1, 0.1 * LINE_ASPECT), 1e-9);

    const GuideStats s = run_stats(run_of("tracklog_window3.txt"));
    // The seven X errors add up to 0.4 arcseconds, a mean of about 0.057. Taking its square from
    // 2.24 / 7 = 0.32 leaves about 0.317, whose root is about 0.563.
    EXPECT_NEAR(s.mean_arcsec.x, 0.4 / 7, 1e-9);
    EXPECT_NEAR(s.rms_about_mean_arcsec.x, std::sqrt(2.24 / 7 - (0.4 / 7) * (0.4 / 7)), 1e-9);
    const struct {
        const char* figures;
        AxisFigures lock, mean, about_mean;
    } units[] = {
        {"arcseconds", s.rms_arcsec, s.mean_arcsec, s.rms_about_mean_arcsec},
        {"pixels", s.rms_pixels, s.mean_pixels, s.rms_about_mean_pixels},
    };
    // The squares add up, not the values themselves: RMS about the lock squared is scatter squared
    // plus mean squared. For the steady star above, 1.69 + 0.01 = 1.70. This must hold in both
    // units.
    for (const auto& u : units) {
        EXPECT_NEAR(u.lock.x * u.lock.x, u.about_mean.x * u.about_mean.x + u.mean.x * u.mean.x,
                    1e-12)
            << u.figures;
        EXPECT_NEAR(u.lock.y * u.lock.y, u.about_mean.y * u.about_mean.y + u.mean.y * u.mean.y,
                    1e-12)
            << u.figures;
    }
}

// The log's own scale is 2"/pixel; a scale given (the program's focal length was wrong) is
// the one of every figure in arcseconds, so that they agree with the pixels.
TEST(GuideRun, AScaleGivenIsTheScaleOfTheArcsecondFigures) {
    // The two axes get different scales, so that one used for the other would show in the figures.
    const GuideScale given{0.5, 0.6};
    const GuideRun run = run_of("tracklog_window3.txt", &given);
    const GuideStats s = run_stats(run);
    ASSERT_TRUE(s.pixels_known);
    EXPECT_NEAR(s.rms_arcsec.x, 0.5 * s.rms_pixels.x, 1e-9);
    EXPECT_NEAR(s.rms_arcsec.y, 0.6 * s.rms_pixels.y, 1e-9);
    // The peak of 0.5 pixels becomes 0.25 arcseconds, where the log's own scale gives 1.0. The
    // plot's range below, 0.5, could not hold that logged peak.
    EXPECT_NEAR(s.peak_arcsec.x, 0.5 * 0.5, 1e-9);
    EXPECT_NEAR(plot_error_area(run).high, 0.5, 1e-9); // 0.25" at most, on the plot too
    // The pulses keep their directions.
    EXPECT_EQ(run.pulses[2].x_dir, 'W');
    // A direction hangs on the sign of the mean error, which a positive scale cannot change.
    EXPECT_EQ(run.pulses[6].x_dir, 'E');
}

TEST(GuideRun, ARunWithoutAStarHasOnlyLostCyclesAndNoPulses) {
    const GuideRun run = run_of("tracklog_no_star.txt");
    const GuideStats s = run_stats(run);
    EXPECT_EQ(s.cycles, 4);
    EXPECT_EQ(s.lost, 4);
    EXPECT_FALSE(s.pixels_known);
    for (const RunPulse& p : run.pulses) {
        EXPECT_EQ(p.x_ms + p.y_ms, 0); // the repeated corrections were never sent
    }
}

// Lines carry whole seconds only, so cycles within one second are spread evenly over it: three at
// 23:59:58 fall at 0, 1/3 and 2/3, and two at 00:00:00 at 2.0 and 2.5. Crossing midnight is one
// second forward, not most of a day back.
TEST(GuideRun, CyclesOfOneSecondShareItAndMidnightCountsOn) {
    std::vector<TrackLogLine> lines;
    for (const int s : {58, 58, 58, 59, 0, 0}) {
        lines.push_back({s == 0 ? 0 : 23, s == 0 ? 0 : 59, s, 1, -1.0, -1.0, 0, 0, 0, 0});
    }
    const GuideRun run = analyse_run(lines, nullptr);
    const double expected[] = {0.0, 1.0 / 3, 2.0 / 3, 1.0, 2.0, 2.5};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NEAR(run.elapsed_seconds[i], expected[i], 1e-12) << i;
    }
}

// The log writes its corrections without a sign, so the direction has to be found from the errors
// averaged over the window. With three cycles to a window and cycle 4 lost, the pulses fall at
// cycles 3 and 7 (indexes 2 and 6).
TEST(GuideRun, PulseDirectionsFollowTheWindowMeanNotTheLastError) {
    const GuideRun run = run_of("tracklog_window3.txt");
    EXPECT_EQ(run.window_length, 3);
    // Cycle 3 ends the first window: its own X error is negative, the mean positive.
    EXPECT_EQ(run.pulses[2].x_ms, 130);
    EXPECT_EQ(run.pulses[2].x_dir, 'W');
    EXPECT_EQ(run.pulses[2].y_ms, 70);
    EXPECT_EQ(run.pulses[2].y_dir, 'N');
    EXPECT_NEAR(run.pulses[2].x_window_mean_pixels, 0.4 / 3, 1e-9);
    EXPECT_EQ(run.pulses[6].x_dir, 'E');
    EXPECT_EQ(run.pulses[6].y_dir, 'S');
    EXPECT_EQ(run.pulses[6].y_ms, 170);
}

// The date is passed in because the log's lines hold only the time of day. The rows are read back
// by column number, so the column list is checked before them.
TEST(Phd2Log, ReadBackRowByRow) {
    const GuideRun run = run_of("tracklog_window3.txt");
    const std::string text = phd2_guide_log(run, {2026, 3, 1});
    EXPECT_EQ(text.rfind("PHD2 version ", 0), 0u);
    EXPECT_NE(text.find(", Log version 2.5. Log enabled at 2026-03-01 22:15:07\n"),
              std::string::npos);
    const Phd2Section s = read_phd2_guiding_section(text);
    EXPECT_EQ(s.columns, PHD2_COLUMNS);
    ASSERT_EQ(phd2_csv_fields(s.columns).size(), 18u);
    EXPECT_NE(std::find(s.header.begin(), s.header.end(),
                        "Pixel scale = 2.00 arc-sec/px, Binning = 1, Focal length = 1418 mm"),
              s.header.end());
    ASSERT_EQ(s.rows.size(), 8u);
    struct Expected {
        const char* mount;
        const char* ra_ms;
        const char* ra_dir;
        const char* dec_ms;
        const char* dec_dir;
    };
    const Expected expected[] = {
        {"Mount", "0", "", "0", ""},       {"Mount", "0", "", "0", ""},
        {"Mount", "130", "W", "70", "N"},  {"DROP", "", "", "", ""},
        {"Mount", "0", "", "0", ""},       {"Mount", "0", "", "0", ""},
        {"Mount", "100", "E", "170", "S"}, {"Mount", "0", "", "0", ""},
    };
    for (size_t i = 0; i < s.rows.size(); ++i) {
        const std::vector<std::string>& row = s.rows[i];
        const bool drop = std::string(expected[i].mount) == "DROP";
        // A lost cycle's row has one field beyond the 18 named columns. Its pulse fields are
        // empty, where a cycle with a star but no pulse has 0. The size is asserted first because
        // the checks below index up to column 17.
        ASSERT_EQ(row.size(), drop ? 19u : 18u) << i;
        EXPECT_EQ(row[0], std::to_string(i + 1));
        EXPECT_EQ(row[2], expected[i].mount);
        EXPECT_EQ(row[9], expected[i].ra_ms) << i;
        EXPECT_EQ(row[10], expected[i].ra_dir) << i;
        EXPECT_EQ(row[11], expected[i].dec_ms) << i;
        EXPECT_EQ(row[12], expected[i].dec_dir) << i;
        EXPECT_EQ(row[17], drop ? "3" : "0");
    }
    // Time since the first cycle; the second shared by two cycles is split between them.
    EXPECT_EQ(s.rows[1][1], "0.500");
    EXPECT_EQ(s.rows[7][1], "5.000");
    // dx is the pixel error; Dec distances are in pixel widths: 0.2 lines is 0.233.
    EXPECT_EQ(s.rows[0][3], "0.500");
    EXPECT_EQ(s.rows[0][6], "0.233");
    // Column 15 is the star mass, taken from the logged brightness, and a lost cycle has one too.
    EXPECT_EQ(s.rows[0][15], "850");
    EXPECT_EQ(s.rows[3][15], "120");
    ASSERT_FALSE(s.after.empty());
    // The start, 22:15:07, plus the last row's 5.000 seconds.
    EXPECT_EQ(s.after[0], "Guiding Ends at 2026-03-01 22:15:12");
}

// The mount line carries the guide rates where a viewer looks for them (", xRate = " and
// ", yRate = ", pixels a second) so that it draws a pulse as far as it moves the star: the
// mean of each axis's two correction speeds, Dec in pixel widths as its distances are.
TEST(Phd2Log, TheMountLineCarriesTheGuideRatesOfTheCorrectionSpeeds) {
    // Speeds are hundredths of a pixel or line a second. The X pair differs, so its mean, 750 or
    // 7.5 pixels a second, can be told from either speed; 640 on Y is 6.4 lines, about 7.447 pixel
    // widths.
    const GuideRun run = run_of("tracklog_window3.txt");
    Settings speeds = SETTINGS_DEFAULTS;
    speeds.X_plus_Speed = 700;
    speeds.X_minus_Speed = 800;
    speeds.Y_plus_Speed = 640;
    speeds.Y_minus_Speed = 640;
    const GuideRates rates = guide_rates_of_speeds(speeds);
    EXPECT_DOUBLE_EQ(rates.x_pixels_per_second, 7.5);
    EXPECT_DOUBLE_EQ(rates.y_pixel_widths_per_second, 6.4 * LINE_ASPECT);
    // A log without a mount line gives an empty string, which fails the comparison instead of
    // stopping the test.
    const auto mount_line = [](const std::string& text) {
        const Phd2Section s = read_phd2_guiding_section(text);
        for (const std::string& line : s.header) {
            if (line.rfind("Mount = ", 0) == 0) {
                return line;
            }
        }
        return std::string();
    };
    EXPECT_EQ(mount_line(phd2_guide_log(run, {2026, 3, 1}, &rates)),
              "Mount = KV-9 relays, connected, guiding enabled, xAngle = 0.0, xRate = 7.500, "
              "yAngle = 90.0, yRate = 7.447");
    // Without the speeds the line has no rates (a viewer then takes 1 pixel a second).
    EXPECT_EQ(mount_line(phd2_guide_log(run, {2026, 3, 1})),
              "Mount = KV-9 relays, connected, guiding enabled, xAngle = 0.0, yAngle = 90.0");
}

// The date and time of writing belong to the end of the run, so the first line's date is found
// backwards. Written at 00:00:15 on 1 March, the last line (00:00:10) is of that day; the run
// crosses midnight once, so it began on 28 February.
TEST(Phd2Log, DateOfTheFirstLineFromWhenTheLogWasWritten) {
    std::vector<TrackLogLine> lines = {{23, 59, 50, 1, -1, -1, 0, 0, 0, 0},
                                       {0, 0, 10, 1, -1, -1, 0, 0, 0, 0}};
    const GuideRun run = analyse_run(lines, nullptr);
    // Written just after the last line, on the next day: the run began the day before.
    const CivilDate d = first_line_date({2026, 3, 1}, 15, run);
    EXPECT_EQ(phd2_timestamp(d, 23 * 3600 + 59 * 60 + 50), "2026-02-28 23:59:50");
    // Touched the next morning: still the date of the last line.
    const CivilDate later = first_line_date({2026, 3, 1}, 8 * 3600, run);
    EXPECT_EQ(later.day, 28);
    // A single-day run last written later that evening.
    lines.pop_back();
    const CivilDate same =
        first_line_date({2026, 3, 1}, 23 * 3600 + 59 * 60 + 55, analyse_run(lines, nullptr));
    EXPECT_EQ(same.day, 1);
}

// Cycle 4 has the one large X error and cycle 7 has no star. The steps of a hundredth keep the
// star moving, without which the log gives no lock.
TEST(GuidePlot, ErrorsAboveTheZeroLineArePositiveAndLostCyclesAreMarked) {
    std::vector<TrackLogLine> lines;
    for (int s = 0; s < 10; ++s) {
        const bool big = s == 4;
        const bool lost = s == 7;
        lines.push_back({1, 0, s, 500, lost ? -1.0 : 10.0 + (big ? 0.5 : 0.0) + 0.01 * (s % 3),
                         lost ? -1.0 : 20.0 + 0.01 * (s % 2), big ? 0.5 : 0.01 * (s % 3),
                         0.01 * (s % 2), 0, 0});
    }
    const GuideRun run = analyse_run(lines, nullptr);
    ScreenPicture picture;
    plot_run(run, run_stats(run), "test", picture);
    ASSERT_EQ(picture.width, PLOT_WIDTH);
    const PlotArea a = plot_error_area(run);
    // Looks for an exact colour in one column, both ends included. Pixels are stored row by row,
    // so the index relies on the width asserted above.
    auto column_has = [&](int x, uint32_t colour, int top, int bottom) {
        for (int y = top; y <= bottom; ++y) {
            if (picture.pixels[static_cast<size_t>(y) * picture.width + x] == colour) {
                return true;
            }
        }
        return false;
    };
    const int zero = (a.top + a.bottom) / 2;
    // Repeats the plot's own mapping of time to column: 0 to 9 seconds over the area less 6 pixels
    // at each side. At 4 seconds that is four ninths of the way. If the plot's margin changes,
    // this must change with it.
    const auto x_at = [&](double t) {
        return a.left + 6 + static_cast<int>(std::lround(t / 9.0 * (a.right - a.left - 12)));
    };
    const int x4 = x_at(4);
    // Rows count downwards, so a positive error lies at a smaller y than the zero line. The 20
    // rows left out on either side keep the trace near zero from deciding the result.
    EXPECT_TRUE(column_has(x4, PLOT_X_COLOUR, a.top, zero - 20));
    EXPECT_FALSE(column_has(x4, PLOT_X_COLOUR, zero + 20, a.bottom));
    const int x7 = x_at(7);
    EXPECT_TRUE(column_has(x7, PLOT_LOST_COLOUR, a.top, a.bottom));
}

} // namespace
