#include "tracking/track_log.h"

#include "core/track_box.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "tracking/relay_pulse.h"

#include <string>

TextFile* track_log = nullptr;

void open_track_log() {
    close_track_log();
    std::string path;
    if (!dos_to_host_path(TRACK_LOG_NAME, path)) {
        return;
    }
    track_log = plat_create_text_file(path);
    if (track_log != nullptr) {
        plat_write_text(track_log, TRACK_LOG_HEADER);
    }
}

void close_track_log() {
    plat_close_text_file(track_log);
    track_log = nullptr;
}

// In a cycle without a star the errors and corrections are still those of the last cycle
// with one: the engine leaves them as they were. A correction is logged as the whole
// hundredths it is pulsed for (printed, 0.125 s would round to 0.12 where the pulse takes
// 0.13).
TrackLogLine track_log_line_now(int hour, int minute, int second) {
    const TrackState& s = track_state;
    TrackLogLine line;
    line.hour = hour;
    line.minute = minute;
    line.second = second;
    line.brightness = s.brightness;
    line.star_x = s.star_x;
    line.star_y = s.star_y;
    line.err_x_arcsec = s.err_x * s.arcsec_per_pixel_x;
    line.err_y_arcsec = s.err_y * s.arcsec_per_pixel_y;
    line.corr_x_seconds = correction_hundredths(s.corr_x) / 100.0;
    line.corr_y_seconds = correction_hundredths(s.corr_y) / 100.0;
    return line;
}

// A line that cannot be written (a full disk) is lost; guiding goes on, and so does the log
// with the next line.
void write_track_log_line() {
    if (track_log == nullptr) {
        return;
    }
    DosTime now;
    plat_get_time(now);
    const TrackLogLine line = track_log_line_now(now.hour, now.minute, now.second);
    plat_write_text(track_log, format_track_log_line(line).c_str());
}
