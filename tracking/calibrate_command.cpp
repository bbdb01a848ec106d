#include "tracking/calibrate_command.h"

#include "camera/camera_error.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "textui/message_box.h"
#include "textui/question_box.h"
#include "textui/status_messages.h"
#include "textui/text_screen.h"
#include "textui/windows.h"
#include "tracking/calibrate.h"

#include <cstdio>

namespace {

constexpr TextRect WINDOW = {8, 11, 72, 19};
constexpr int TEXT_COLUMN = WINDOW.left + 2;
constexpr int FIRST_ROW = WINDOW.top + 1;
constexpr int WINDOW_WIDTH = WINDOW.right - WINDOW.left + 1;
constexpr int WINDOW_HEIGHT = WINDOW.bottom - WINDOW.top + 1;
constexpr int TEXT_WIDTH = WINDOW_WIDTH - 4;

const char* const RELAY_NAMES[] = {"X+", "X-", "Y+", "Y-"};

// What the window covers, put back when the command ends.
TextCell under_window[WINDOW_WIDTH * WINDOW_HEIGHT];

void print_row(int row, const char* text) {
    use_dialog_colours();
    con_goto(TEXT_COLUMN, FIRST_ROW + row);
    con_printf("%-*.*s", TEXT_WIDTH, TEXT_WIDTH, text);
    park_cursor();
    use_screen_colours();
}

void open_window(const char* title) {
    use_dialog_colours();
    draw_window(WINDOW, false, title);
    use_screen_colours();
}

void show_notice(void*, const CalibrationNotice& n) {
    char text[CALIBRATION_NOTICE_CHARS];
    const int row = calibration_notice_text(n, text);
    if (row >= 0) {
        print_row(row, text);
    }
}

void take_escape() {
    if (kbd_hit()) {
        if (kbd_read() == 0) {
            kbd_read();
        }
    }
}

// What was measured, then the question; true when the user says to store it.
bool show_and_ask(const CalibrationResult& r) {
    open_window("Calibration");
    char lines[6][72];
    const int n = calibration_summary(r, lines, 6);
    for (int i = 0; i < n; ++i) {
        print_row(i, lines[i]);
    }
    if (r.status == CalibrationTurned) {
        show_alert(r.message);
        return ask_yes_no("Store them anyway? (Y/N)") == 1;
    }
    return ask_yes_no("Store the speeds and polarities? (Y/N)") == 1;
}

} // namespace

// The star's place as the Focus readout counts it, from 1.
int calibration_notice_text(const CalibrationNotice& n, char (&text)[CALIBRATION_NOTICE_CHARS]) {
    switch (n.kind) {
    case CalibrationStarted:
        std::snprintf(text, sizeof text, "On the star at pixel %.1f, line %.1f.", n.star_x + 1.0,
                      n.star_y + 1.0);
        return 0;
    case CalibrationStep:
        std::snprintf(text, sizeof text, "%s  step %d: %5.2f s, star at %.1f, %.1f",
                      RELAY_NAMES[n.relay & 3], n.step, n.hundredths / 100.0, n.star_x + 1.0,
                      n.star_y + 1.0);
        return 1 + (n.relay & 3);
    default: text[0] = '\0'; return -1;
    }
}

void calibrate_command() {
    con_save_rect(WINDOW.left, WINDOW.top, WINDOW.right, WINDOW.bottom, under_window);
    open_window("Calibrate");
    print_row(0, "Looking for the star in the guide box...");
    print_row(6, "Hit ESC to stop: no relay stays closed, no setting changes.");
    calibrate_start({}, {.context = nullptr, .notice = show_notice});
    while (calibrate_poll()) {
    }
    const CalibrationResult& r = calibration_result();
    if (r.status == CalibrationComplete || r.status == CalibrationTurned) {
        const bool store = show_and_ask(r);
        con_restore_rect(WINDOW.left, WINDOW.top, WINDOW.right, WINDOW.bottom, under_window);
        if (store) {
            calibrate_store(r);
            post_status_message("Calibration stored.");
        } else {
            post_status_message("Calibration not stored.");
        }
        return;
    }
    con_restore_rect(WINDOW.left, WINDOW.top, WINDOW.right, WINDOW.bottom, under_window);
    if (r.status == CalibrationAborted) {
        take_escape();
        post_status_message("Calibration aborted.");
    } else if (r.camera_error != CAMERA_NO_ERROR) {
        show_camera_error(r.camera_error);
        post_status_message("Calibration failed.");
    } else {
        show_alert(r.message);
        post_status_message("Calibration failed.");
    }
}
