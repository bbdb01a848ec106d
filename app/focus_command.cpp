#include "app/imaging_commands.h"
#include "app/imaging_forms.h"

#include "core/focus_state.h"
#include "core/settings.h"
#include "focus/focus_cycle.h"
#include "textui/forms.h"
#include "textui/unsaved_image.h"

namespace {

constexpr FieldLayout FOCUS_LAYOUT[] = {
    {.column = 2,
     .row = 1,
     .kind = float_field,
     .label = "Exposure time",
     .hotkey_letter = 'E',
     .width = 6},
    {.column = 16, .row = 2, .kind = choice_field, .label = "Auto contrast", .hotkey_letter = 'A'},
    {.column = 11,
     .row = 3,
     .kind = long_field,
     .label = "Background",
     .hotkey_letter = 'B',
     .width = 3},
    {.column = 16,
     .row = 4,
     .kind = long_field,
     .label = "Range",
     .hotkey_letter = 'R',
     .width = 3},
    {.column = 19, .row = 5, .kind = choice_field, .label = "Frame size", .hotkey_letter = 'F'},
    {.column = 18, .row = 6, .kind = choice_field, .label = "Update mode", .hotkey_letter = 'U'},
};

enum FocusField { EXPOSURE, AUTO_CONTRAST, BACKGROUND, RANGE, FRAME_SIZE, UPDATE_MODE };

// The frame sizes the form offers, by frame mode 0-5 ("1 of 4" is the low-resolution frame).
constexpr const char* FRAME_SIZE_CHOICES[] = {"Full", "Half", "Qrtr", "1 of 4", "Spot", "Track"};
constexpr int16_t FRAME_SIZE_COUNT = 6;
constexpr const char* UPDATE_CHOICES[] = {"Automatic", "Manual"};
constexpr int16_t UPDATE_COUNT = 2;
constexpr int16_t CHOICE_AUTOMATIC = 0;

} // namespace

void focus_command() {
    // The frames of focus mode replace the image in memory.
    if (!unsaved_image_may_go()) {
        return;
    }
    set_form_layout(3, 5, 77, 12, "Focus", EXPOSURE, FOCUS_LAYOUT,
                    sizeof FOCUS_LAYOUT / sizeof FOCUS_LAYOUT[0]);
    set_exposure_seconds_field(EXPOSURE);
    set_choice_field(AUTO_CONTRAST, YES_NO_CHOICES, YES_NO_COUNT,
                     yes_no_index(settings.Focus_contrast));
    set_contrast_fields(BACKGROUND, RANGE);
    set_choice_field(FRAME_SIZE, FRAME_SIZE_CHOICES, FRAME_SIZE_COUNT, settings.Focus_frame_mode);
    set_choice_field(UPDATE_MODE, UPDATE_CHOICES, UPDATE_COUNT,
                     settings.Focus_delay == UPDATE_AUTOMATIC ? CHOICE_AUTOMATIC : 1);
    if (run_form(shared_form) != 1) {
        return;
    }
    settings.Imaging_time = hundredths_of_seconds(get_float_field(EXPOSURE));
    settings.Focus_contrast = setting_of_yes_no(get_choice_field(AUTO_CONTRAST));
    store_contrast_fields(BACKGROUND, RANGE, settings.Focus_contrast);
    settings.Focus_frame_mode = get_choice_field(FRAME_SIZE);
    settings.Focus_delay =
        get_choice_field(UPDATE_MODE) == CHOICE_AUTOMATIC ? UPDATE_AUTOMATIC : UPDATE_MANUAL;
    const int16_t mode = settings.Focus_frame_mode;
    focus.focus_state =
        mode == FRAME_QUARTER || mode == FRAME_TRACK ? FocusAwaitingFrame : FocusRunning;
    focus_begin();
}
