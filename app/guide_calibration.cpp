#include "app/guide_server_glue.h"

#include "core/settings.h"
#include "core/timing.h"
#include "textui/status_messages.h"
#include "tracking/calibrate.h"
#include "tracking/calibrate_command.h"

#include <string>
#include <utility>

namespace {

// The step the last notice told of, for the clients' next Calibrating event.
std::string news;

// Each step as the Calibrate window words it, on the status panel.
void tell_step(void*, const CalibrationNotice& n) {
    char text[CALIBRATION_NOTICE_CHARS];
    if (calibration_notice_text(n, text) < 0) {
        return;
    }
    news = text;
    post_status_message(("Calibrate: " + news).c_str());
}

// The end: a Complete result stored; a Turned one is not, as no client can answer the
// question the menu asks about it.
CalibrationProgress calibration_end() {
    const CalibrationResult& r = calibration_result();
    if (r.status == CalibrationAborted) {
        flush_keyboard(); // the Esc that stopped it
    }
    if (r.status != CalibrationComplete) {
        return {CalibrationState::failed, r.message};
    }
    calibrate_store(r);
    return {CalibrationState::complete, r.message, r.end_x, r.end_y};
}

} // namespace

CalibrationProgress guide_server_calibration_step(const CalibrationAsk& ask) {
    switch (ask.call) {
    case CalibrationCall::start:
        news.clear();
        calibrate_start({.star_x = ask.star_x,
                         .star_y = ask.star_y,
                         .exposure_hundredths = settings.Imaging_time},
                        {.context = nullptr, .notice = tell_step});
        return {CalibrationState::running, "Looking for the star"};
    case CalibrationCall::step:
        if (calibrate_poll()) {
            return {CalibrationState::running, std::exchange(news, {})};
        }
        break;
    case CalibrationCall::stop: calibrate_abort(); break;
    }
    return calibration_end();
}

bool guide_server_calibration_pass() {
    if (!calibrate_running()) {
        return false;
    }
    if (escape_pending() != 0) {
        calibrate_abort(); // the server's next poll hears of it
    } else {
        flush_keyboard(); // no menu while the camera calibrates
    }
    return true;
}
