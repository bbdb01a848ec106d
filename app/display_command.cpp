#include "app/imaging_commands.h"
#include "app/imaging_forms.h"

#include "core/app.h"
#include "core/data_buffer.h"
#include "core/settings.h"
#include "display/graphics_mode.h"
#include "display/render.h"
#include "display/screen_geometry.h"
#include "display/status_blocks.h"
#include "textui/forms.h"
#include "textui/message_box.h"

namespace {

constexpr FieldLayout DISPLAY_LAYOUT[] = {
    {.column = 14, .row = 1, .kind = choice_field, .label = "Format", .hotkey_letter = 'F'},
    {.column = 7, .row = 2, .kind = choice_field, .label = "Auto contrast", .hotkey_letter = 'A'},
    {.column = 2,
     .row = 3,
     .kind = long_field,
     .label = "Background",
     .hotkey_letter = 'B',
     .width = 3},
    {.column = 7, .row = 4, .kind = long_field, .label = "Range", .hotkey_letter = 'R', .width = 3},
    {.column = 11, .row = 5, .kind = choice_field, .label = "Smoothing", .hotkey_letter = 'S'},
    {.column = 6, .row = 6, .kind = choice_field, .label = "Negative image", .hotkey_letter = 'N'},
    {.column = 8, .row = 7, .kind = choice_field, .label = "Display mode", .hotkey_letter = 'D'},
    {.column = 8, .row = 8, .kind = choice_field, .label = "Color select", .hotkey_letter = 'C'},
};

enum DisplayField { FORMAT, AUTO_CONTRAST, BACKGROUND, RANGE, SMOOTHING, NEGATIVE, MODE, COLOURS };

constexpr const char* FORMAT_CHOICES[] = {"Image", "Histogram"};
constexpr int16_t CHOICE_HISTOGRAM = 1;
constexpr const char* MODE_CHOICES[] = {"Analysis", "Photo"};
constexpr const char* COLOUR_CHOICES[] = {"Grey scale", "Colors"};
constexpr int16_t CHOICE_GREY_SCALE = 0;
constexpr int16_t TWO_CHOICES = 2;
// The colour choice is offered only on the 16-colour VGA, the one kind with a colour palette
// to choose; the window is one row taller for it.
constexpr int DISPLAY_FIELDS_WITH_COLOURS = 8;
constexpr uint8_t BOTTOM_WITH_COLOURS = 14;
constexpr int STAMP_CONTRAST_ROW = 3;
constexpr int SMOOTHING_ROW = 7;

bool run_display_form(bool with_colours) {
    const int count = with_colours ? DISPLAY_FIELDS_WITH_COLOURS : DISPLAY_FIELDS_WITH_COLOURS - 1;
    const uint8_t bottom = with_colours ? BOTTOM_WITH_COLOURS : BOTTOM_WITH_COLOURS - 1;
    set_form_layout(15, 5, 64, bottom, "Display", FORMAT, DISPLAY_LAYOUT, count);
    set_choice_field(FORMAT, FORMAT_CHOICES, TWO_CHOICES, 0);
    set_choice_field(AUTO_CONTRAST, YES_NO_CHOICES, YES_NO_COUNT,
                     yes_no_index(settings.Auto_contrast));
    set_contrast_fields(BACKGROUND, RANGE);
    set_choice_field(SMOOTHING, YES_NO_CHOICES, YES_NO_COUNT, yes_no_index(settings.Smoothing));
    set_choice_field(NEGATIVE, YES_NO_CHOICES, YES_NO_COUNT, yes_no_index(settings.Negative));
    set_choice_field(MODE, MODE_CHOICES, TWO_CHOICES, settings.Photo_mode != 0 ? 1 : 0);
    if (with_colours) {
        set_choice_field(COLOURS, COLOUR_CHOICES, TWO_CHOICES,
                         settings.Grey_scale == 1 ? CHOICE_GREY_SCALE : 1);
    }
    return run_form(shared_form) == 1;
}

void store_display_form(bool with_colours) {
    settings.Auto_contrast = setting_of_yes_no(get_choice_field(AUTO_CONTRAST));
    store_contrast_fields(BACKGROUND, RANGE, settings.Auto_contrast);
    settings.Smoothing = setting_of_yes_no(get_choice_field(SMOOTHING));
    settings.Negative = setting_of_yes_no(get_choice_field(NEGATIVE));
    settings.Photo_mode = get_choice_field(MODE) == 1 ? 1 : 0;
    if (with_colours) {
        settings.Grey_scale = get_choice_field(COLOURS) == CHOICE_GREY_SCALE ? 1 : 0;
    }
}

void show_image() {
    set_display_options(VIEW_IMAGE);
    if (enter_graphics() == 0) {
        return;
    }
    app.app_state = Display;
    const bool analysis = settings.Photo_mode == 0;
    if (analysis) {
        draw_picture_stamp();
    }
    render_image();
    if (analysis) {
        draw_key_legend(Display);
        draw_contrast_status(STAMP_CONTRAST_ROW, 1);
        draw_smoothing_status(SMOOTHING_ROW, 1);
    }
}

} // namespace

void display_command() {
    const bool with_colours = screen_geometry.display_kind == VideoVga16;
    if (!run_display_form(with_colours)) {
        return;
    }
    store_display_form(with_colours);
    if (data_buffer.data_present == 0) {
        show_no_data_alert();
        return;
    }
    if (get_choice_field(FORMAT) == CHOICE_HISTOGRAM) {
        image_histogram(1, 0, 0, 0);
        return;
    }
    show_image();
}
