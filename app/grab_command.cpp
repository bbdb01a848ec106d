#include "app/imaging_commands.h"
#include "app/imaging_forms.h"

#include "app/program_camera.h"
#include "camera/camera_error.h"
#include "camera/exposure.h"
#include "core/app.h"
#include "core/settings.h"
#include "core/timing.h"
#include "display/graphics_mode.h"
#include "display/render.h"
#include "display/screen_geometry.h"
#include "display/status_blocks.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "textui/forms.h"
#include "textui/main_menu.h"
#include "textui/message_box.h"

namespace {

constexpr FieldLayout GRAB_LAYOUT[] = {
    {.column = 2,
     .row = 1,
     .kind = float_field,
     .label = "Exposure time",
     .hotkey_letter = 'E',
     .width = 6},
    {.column = 14,
     .row = 2,
     .kind = choice_field,
     .label = "Take dark frame",
     .hotkey_letter = 'T'},
    {.column = 17,
     .row = 3,
     .kind = choice_field,
     .label = "Auto display",
     .hotkey_letter = 'D',
     .hotkey_offset = 5},
    {.column = 16,
     .row = 4,
     .kind = choice_field,
     .label = "Auto contrast",
     .hotkey_letter = 'C',
     .hotkey_offset = 5},
    {.column = 11,
     .row = 5,
     .kind = long_field,
     .label = "Background",
     .hotkey_letter = 'B',
     .width = 3},
    {.column = 16,
     .row = 6,
     .kind = long_field,
     .label = "Range",
     .hotkey_letter = 'R',
     .width = 3},
    {.column = 8,
     .row = 7,
     .kind = long_field,
     .label = "Exposure delay",
     .hotkey_letter = 'X',
     .hotkey_offset = 1,
     .width = 2},
    {.column = 16, .row = 8, .kind = choice_field, .label = "Skip exposure", .hotkey_letter = 'S'},
};

enum GrabField {
    EXPOSURE,
    DARK_FRAME,
    AUTO_DISPLAY,
    AUTO_CONTRAST,
    BACKGROUND,
    RANGE,
    DELAY,
    SKIP
};

constexpr int32_t DELAY_MAX_SECONDS = 99;
constexpr uint32_t DELAY_TICKS_PER_SECOND = 18;
// The delay beeps every 18 ticks, and every 9 ticks in its last 36.
constexpr int32_t BEEP_EVERY_TICKS = 18;
constexpr int32_t LAST_BEEPS_BELOW_TICKS = 36;
constexpr int32_t LAST_BEEP_EVERY_TICKS = 9;
constexpr int STAMP_CONTRAST_ROW = 3;
constexpr int SMOOTHING_ROW = 7;

bool run_grab_form() {
    set_form_layout(20, 3, 60, 12, "Grab", EXPOSURE, GRAB_LAYOUT,
                    sizeof GRAB_LAYOUT / sizeof GRAB_LAYOUT[0]);
    set_exposure_seconds_field(EXPOSURE);
    set_choice_field(DARK_FRAME, YES_NO_CHOICES, YES_NO_COUNT, CHOICE_NO);
    set_choice_field(AUTO_DISPLAY, YES_NO_CHOICES, YES_NO_COUNT,
                     yes_no_index(settings.Grab_display));
    set_choice_field(AUTO_CONTRAST, YES_NO_CHOICES, YES_NO_COUNT,
                     yes_no_index(settings.Grab_contrast));
    set_contrast_fields(BACKGROUND, RANGE);
    set_long_field(DELAY, settings.Grab_delay, 0, DELAY_MAX_SECONDS);
    set_choice_field(SKIP, YES_NO_CHOICES, YES_NO_COUNT, CHOICE_NO);
    return run_form(shared_form) == 1;
}

void store_grab_form() {
    settings.Imaging_time = hundredths_of_seconds(get_float_field(EXPOSURE));
    settings.Grab_display = setting_of_yes_no(get_choice_field(AUTO_DISPLAY));
    settings.Grab_contrast = setting_of_yes_no(get_choice_field(AUTO_CONTRAST));
    store_contrast_fields(BACKGROUND, RANGE, settings.Grab_contrast);
    settings.Grab_delay = static_cast<int16_t>(get_long_field(DELAY));
}

bool delay_beeps(int32_t remaining) {
    return remaining % BEEP_EVERY_TICKS == 0 ||
           (remaining < LAST_BEEPS_BELOW_TICKS && remaining % LAST_BEEP_EVERY_TICKS == 0);
}

void show_grabbed_image() {
    set_display_options(VIEW_GRAB);
    if (enter_graphics() == 0) {
        return;
    }
    app.app_state = Display;
    draw_picture_stamp();
    render_image();
    draw_key_legend(Display);
    draw_contrast_status(STAMP_CONTRAST_ROW, 1);
    draw_smoothing_status(SMOOTHING_ROW, 1);
}

} // namespace

void run_exposure_delay() {
    if (settings.Grab_delay == 0) {
        return;
    }
    const uint32_t start = tick_count();
    show_info_box("Exposure delay in progress. Hit any key to skip the rest of the delay.");
    const auto delay = static_cast<int32_t>(settings.Grab_delay * DELAY_TICKS_PER_SECOND);
    // One beep in each tick that calls for one; between ticks the loop sleeps.
    int32_t beeped_at = delay + 1;
    for (;;) {
        const int32_t remaining = delay - static_cast<int32_t>(tick_count() - start);
        if (remaining != beeped_at && delay_beeps(remaining)) {
            con_bell();
            beeped_at = remaining;
        }
        if (kbd_hit() || remaining <= 0) {
            break;
        }
        wait_ticks(1);
    }
    close_info_box(1);
    if (kbd_hit() && kbd_read() == 0) {
        kbd_read();
    }
}

void grab_command() {
    if (!run_grab_form()) {
        return;
    }
    store_grab_form();
    if (get_choice_field(DARK_FRAME) == CHOICE_YES) {
        take_dark_frame(grab_exposure_request());
        return;
    }
    CameraError result = CAMERA_NO_ERROR;
    if (get_choice_field(SKIP) == CHOICE_NO) {
        run_exposure_delay();
        result = take_exposure(grab_exposure_request());
    }
    if (result == CAMERA_NO_ERROR) {
        result = grab_image();
    }
    show_data_buffer_status();
    if (result != CAMERA_NO_ERROR) {
        if (result != CAMERA_USER_ABORT) {
            show_camera_error(result);
        }
        return;
    }
    if (settings.Grab_display == 1) {
        show_grabbed_image();
    }
}
