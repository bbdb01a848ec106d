/*
 * Turns an analysed run into the text of a PHD2 guide log. phd2_guide_log writes the opening
 * lines, the section header with the column names, a row per logged cycle and the closing lines.
 * Its timestamps are the date of the first line plus seconds that may run past midnight;
 * first_line_date finds that date from the time the tracking log was written. Rows take their
 * pixel errors and pulses from the run by line index, so the run must come from analyse_run.
 */
#include "tools/guidelog/phd2_log.h"

#include "core/pixel_scale.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr const char* DROP_DESCRIPTION = "Star lost - low mass";

// A direction of 0 means no pulse and leaves the field empty; passing it on would put a null
// character in the text.
std::string direction_text(char direction) {
    return direction == 0 ? std::string() : std::string(1, direction);
}

std::string guide_row(const GuideRun& run, size_t i) {
    const TrackLogLine& line = run.lines[i];
    const double time = run.elapsed_seconds[i];
    const int frame = static_cast<int>(i) + 1;
    char row[256];
    // A lost cycle keeps its frame number and time but leaves the offset and pulse fields empty.
    // Both row formats must keep the same number of fields before the brightness, or the later
    // columns shift.
    if (!star_found(line)) {
        std::snprintf(row, sizeof row, "%d,%.3f,\"DROP\",,,,,,,,,,,,,%ld,0.00,%d,\"%s\"\n", frame,
                      time, static_cast<long>(line.brightness), PHD2_ERROR_LOW_MASS,
                      DROP_DESCRIPTION);
        return row;
    }
    const RunPulse& p = run.pulses[i];
    const double dx = run.err_x_pixels[i];
    const double dy = run.err_y_lines[i];
    // The errors appear twice: first as camera offsets, with Y in lines, then along the axes, with
    // Y multiplied by LINE_ASPECT into pixel widths. The window means follow the second form. The
    // temporary direction strings live until the call ends, so their c_str pointers hold.
    std::snprintf(row, sizeof row,
                  "%d,%.3f,\"Mount\",%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%d,%s,%d,%s,,,%ld,0.00,0\n",
                  frame, time, dx, dy, dx, dy * LINE_ASPECT, p.x_window_mean_pixels,
                  p.y_window_mean_lines * LINE_ASPECT, p.x_ms, direction_text(p.x_dir).c_str(),
                  p.y_ms, direction_text(p.y_dir).c_str(), static_cast<long>(line.brightness));
    return row;
}

// The mount line as the guider writes it for a calibrated mount: the angles of the RA and
// Dec axes on the camera and, when known, the rates.
std::string mount_line(const GuideRates* rates) {
    // Unknown rates are left out of the line altogether, not written as zero.
    if (rates == nullptr) {
        return "Mount = KV-9 relays, connected, guiding enabled, xAngle = 0.0, yAngle = 90.0\n";
    }
    char text[200];
    std::snprintf(text, sizeof text,
                  "Mount = KV-9 relays, connected, guiding enabled, xAngle = 0.0, xRate = %.3f, "
                  "yAngle = 90.0, yRate = %.3f\n",
                  rates->x_pixels_per_second, rates->y_pixel_widths_per_second);
    return text;
}

std::string section_header(const GuideRun& run, const GuideRates* rates) {
    std::string text = "Equipment Profile = KV-9\n";
    char line_text[160];
    // With no lock found the scale is still zero, and focal_length_mm would divide by it.
    if (run.lock.found) {
        std::snprintf(line_text, sizeof line_text,
                      "Pixel scale = %.2f arc-sec/px, Binning = 1, Focal length = %.0f mm\n",
                      run.lock.scale.x_arcsec_per_pixel, focal_length_mm(run.lock.scale));
        text += line_text;
    }
    std::snprintf(line_text, sizeof line_text,
                  "Camera = KV-9, full size = 192 x 165, pixel size = %.2f x %.2f um\n",
                  PIXEL_WIDTH_UM, PIXEL_HEIGHT_UM);
    text += line_text;
    text += mount_line(rates);
    for (const TrackLogLine& line : run.lines) {
        // The first cycle with a star supplies the star position. Without a lock, or without any
        // star, the header has no such line.
        if (run.lock.found && star_found(line)) {
            std::snprintf(line_text, sizeof line_text,
                          "Lock position = %.3f, %.3f, Star position = %.3f, %.3f\n",
                          static_cast<double>(run.lock.lock_x),
                          static_cast<double>(run.lock.lock_y), line.star_x, line.star_y);
            text += line_text;
            break;
        }
    }
    // The column names come last so that they stand directly above the rows.
    return text + PHD2_COLUMNS + "\n";
}

} // namespace

// The seconds may exceed a day, and the calendar arithmetic carries them into the date: 90000
// seconds gives 01:00:00 on the following day, across month and year ends too.
std::string phd2_timestamp(const CivilDate& date, long seconds_from_midnight) {
    using namespace std::chrono;
    const sys_days midnight =
        year_month_day{year{date.year}, month{static_cast<unsigned>(date.month)},
                       day{static_cast<unsigned>(date.day)}};
    const sys_seconds moment = midnight + seconds{seconds_from_midnight};
    const sys_days moment_day = floor<days>(moment);
    const year_month_day ymd{moment_day};
    const hh_mm_ss hms{moment - moment_day};
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld",
                  static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<long>(hms.hours().count()),
                  static_cast<long>(hms.minutes().count()),
                  static_cast<long>(hms.seconds().count()));
    return text;
}

GuideRates guide_rates_of_speeds(const Settings& s) {
    constexpr double SPEED_UNITS = 100.0; // the settings hold hundredths of a pixel (line)
    // The mean of the two directions' speeds: 150 and 170 hundredths give 1.6 pixels per second. Y
    // is worked out in lines and turned into pixel widths on return.
    const double x = (s.X_plus_Speed + s.X_minus_Speed) / (2.0 * SPEED_UNITS);
    const double y = (s.Y_plus_Speed + s.Y_minus_Speed) / (2.0 * SPEED_UNITS);
    return {x, y * LINE_ASPECT};
}

std::string phd2_guide_log(const GuideRun& run, const CivilDate& first_line_date,
                           const GuideRates* rates) {
    long start = 0;
    long end = 0;
    // An empty run has no first line or last clock value to read; both timestamps then show
    // midnight of the given date.
    if (!run.lines.empty()) {
        const TrackLogLine& first = run.lines.front();
        start = first.hour * 3600L + first.minute * 60L + first.second;
        // clock_seconds counts midnight wraps, so the end may lie beyond 86400 and is then dated
        // on a later day.
        end = start + run.clock_seconds.back();
    }
    const std::string begins = phd2_timestamp(first_line_date, start);
    const std::string ends = phd2_timestamp(first_line_date, end);
    std::string text = "PHD2 version ASTRIVEL-guidelog [Linux], Log version 2.5. Log enabled at " +
                       begins + "\n\nGuiding Begins at " + begins + "\n" +
                       section_header(run, rates);
    for (size_t i = 0; i < run.lines.size(); ++i) {
        text += guide_row(run, i);
    }
    text += "Guiding Ends at " + ends + "\n\nLog closed at " + ends + "\n";
    return text;
}

CivilDate first_line_date(const CivilDate& written, long written_seconds_of_day,
                          const GuideRun& run) {
    using namespace std::chrono;
    // The file may be written a little after its last line's time; a last line later in the
    // day than that was written the day before (the file was touched after midnight).
    constexpr long SLACK_SECONDS = 120;
    // With no lines there is nothing to step back from, so the date of writing stands.
    if (run.lines.empty()) {
        return written;
    }
    const TrackLogLine& first = run.lines.front();
    const TrackLogLine& last = run.lines.back();
    const long last_of_day = last.hour * 3600L + last.minute * 60L + last.second;
    // The new variable hides the chrono type of the same name within its own initialiser, hence
    // the full qualification.
    sys_days day = year_month_day{year{written.year}, month{static_cast<unsigned>(written.month)},
                                  std::chrono::day{static_cast<unsigned>(written.day)}};
    // A last line at 23:59:50 is second 86390; in a file written at 00:00:20 the limit is 140, so
    // the line belongs to the day before.
    if (last_of_day > written_seconds_of_day + SLACK_SECONDS) {
        day -= days{1};
    }
    const long first_of_day = first.hour * 3600L + first.minute * 60L + first.second;
    // Steps from the last line's day to the first's by the midnights passed. A start at 23:00 with
    // a length of 7200 s gives 82800 + 7200 = 90000, and the whole-number division yields one day.
    day -= days{(first_of_day + run.clock_seconds.back()) / 86400};
    const year_month_day ymd{day};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}
