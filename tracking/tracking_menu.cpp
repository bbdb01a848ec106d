#include "tracking/tracking_menu.h"

#include "core/camera_options.h"
#include "core/settings.h"
#include "platform/keyboard.h"
#include "textui/forms.h"
#include "textui/sub_menu.h"
#include "textui/unsaved_image.h"
#include "tracking/move_telescope.h"
#include "tracking/track_view.h"

namespace {

// Scan codes of Alt+1 ... Alt+4, the hotkeys of the per-relay fields.
constexpr uint8_t SCAN_ALT_1 = 120;

const char* const YES_NO[] = {"Yes", "No"};
const char* const POLARITIES[] = {"Forward", "Reverse", "Inactive"};
const char* const MODES[] = {"Fixed", "Scanning"};
const char* const BOX_SIZES[] = {"Large", "Small"};

const SubMenuItem TRACKING_ITEMS[] = {
    {"Go", 1, 'G', 0},
    {"Exposure Setup...", 1, 'E', 0},
    {"Pixel Setup...", 1, 'P', 0},
    {"Relay Setup...", 1, 'R', 0},
    {"Correction Speeds...", 1, 'C', 0},
    {"Tracking Control...", 1, 'T', 0},
    {"Move...", 1, 'M', 0},
};

using TrackingCommand = void (*)();

// The frames of a guiding run replace the image in memory, as those of focus mode do.
void go_after_question() {
    if (unsaved_image_may_go()) {
        tracking_go();
    }
}

// The commands, parallel to the items.
const TrackingCommand TRACKING_COMMANDS[] = {
    go_after_question,        exposure_setup_dialog,   pixel_setup_dialog,    relay_setup_dialog,
    correction_speeds_dialog, tracking_control_dialog, move_telescope_dialog,
};

constexpr int TRACKING_ITEM_COUNT = sizeof TRACKING_ITEMS / sizeof TRACKING_ITEMS[0];
static_assert(TRACKING_ITEM_COUNT == sizeof TRACKING_COMMANDS / sizeof TRACKING_COMMANDS[0]);

// Fields 4 on of these forms are the relays' rows, reached with Alt+1 ... Alt+4.
void set_relay_hotkeys(int first_field) {
    for (int i = 0; i < 4; ++i) {
        form_fields[first_field + i].hotkey = static_cast<uint8_t>(SCAN_ALT_1 + i);
    }
}

const FieldLayout EXPOSURE_LAYOUT[] = {
    {2, 1, float_field, "Exposure time", 'E', 0, 5},
    {14, 2, choice_field, "Use dark frame", 'U', 0, 0},
};

const FieldLayout RELAY_LAYOUT[] = {
    {2, 1, static_text, "--- Relay Polarities ---", 0, 0, 0},
    {3, 2, choice_field, "X relays", 'X', 0, 0},
    {3, 3, choice_field, "Y relays", 'Y', 0, 0},
    {2, 5, static_text, "--- Hysteresis ---", 0, 0, 0},
    {3, 6, float_field, "1) X+", 0, 0, 3},
    {3, 7, float_field, "2) X-", 0, 0, 3},
    {3, 8, float_field, "3) Y+", 0, 0, 3},
    {3, 9, float_field, "4) Y-", 0, 0, 3},
};

const FieldLayout PIXEL_LAYOUT[] = {
    {9, 1, choice_field, "Tracking Mode", 'T', 0, 0}, {14, 2, choice_field, "Box Size", 'B', 0, 0},
    {4, 3, long_field, "Left (min)", 'L', 0, 3},      {3, 4, long_field, "Right (max)", 'R', 0, 3},
    {6, 5, long_field, "Y center", 'Y', 0, 3},        {2, 6, long_field, "Scan period", 'S', 0, 3},
};

const FieldLayout SPEEDS_LAYOUT[] = {
    {2, 1, float_field, "Aggressiveness", 'A', 0, 4}, {10, 2, float_field, "1) X+", 0, 0, 5},
    {10, 3, float_field, "2) X-", 0, 0, 5},           {10, 4, float_field, "3) Y+", 0, 0, 5},
    {10, 5, float_field, "4) Y-", 0, 0, 5},           {9, 6, float_field, "Max Move", 'M', 0, 3},
};

const FieldLayout CONTROL_LAYOUT[] = {
    {2, 1, long_field, "Minimum Move (ms)", 'M', 0, 4},
    {5, 2, long_field, "Dead Time (ms)", 'D', 0, 4},
    {12, 3, long_field, "Averaging", 'A', 0, 2},
};

template <int N> constexpr int count_of(const FieldLayout (&)[N]) { return N; }

int16_t as_int16(int32_t value) { return static_cast<int16_t>(value); }

// A choice index from a setting: one outside the list (a hand-edited file) shows the first.
int16_t choice_index(int16_t value, int16_t count) {
    return value >= 0 && value < count ? value : 0;
}

} // namespace

int32_t nearest_hundredths(float value) {
    return static_cast<int32_t>(static_cast<double>(value) * 100.0 + 0.5);
}

int32_t truncated_hundredths(float value) {
    return static_cast<int32_t>(static_cast<double>(value) * 100.0);
}

void tracking_menu() {
    SubMenu menu = {60, 2, 0, 0, 0, TRACKING_ITEM_COUNT, TRACKING_ITEMS};
    const int choice = run_sub_menu(menu);
    if (choice >= 0 && choice < TRACKING_ITEM_COUNT) {
        TRACKING_COMMANDS[choice]();
    }
}

void exposure_setup_dialog() {
    set_form_layout(21, 4, 60, 7, "Exposure Setup", 0, EXPOSURE_LAYOUT, count_of(EXPOSURE_LAYOUT));
    set_float_field(0, settings.Imaging_time / 100.0f, 0.01f, 20.0f, 2);
    set_choice_field(1, YES_NO, 2, camera_options.dark_subtract != 0 ? 0 : 1);
    if (run_form(shared_form) != 1) {
        return;
    }
    settings.Imaging_time = nearest_hundredths(get_float_field(0));
    camera_options.dark_subtract = get_choice_field(1) == 0 ? 1 : 0;
}

void relay_setup_dialog() {
    Settings& s = settings;
    set_form_layout(19, 3, 61, 13, "Relay Setup", 1, RELAY_LAYOUT, count_of(RELAY_LAYOUT));
    set_relay_hotkeys(4);
    set_choice_field(1, POLARITIES, 3, choice_index(s.X_Dir, 3));
    set_choice_field(2, POLARITIES, 3, choice_index(s.Y_Dir, 3));
    const int16_t hysteresis[4] = {s.X_plus_Hyster, s.X_minus_Hyster, s.Y_plus_Hyster,
                                   s.Y_minus_Hyster};
    for (int i = 0; i < 4; ++i) {
        set_float_field(4 + i, hysteresis[i] / 100.0f, 0.0f, 9.9f, 1);
    }
    if (run_form(shared_form) != 1) {
        return;
    }
    s.X_Dir = get_choice_field(1);
    s.Y_Dir = get_choice_field(2);
    s.X_plus_Hyster = as_int16(truncated_hundredths(get_float_field(4)));
    s.X_minus_Hyster = as_int16(truncated_hundredths(get_float_field(5)));
    s.Y_plus_Hyster = as_int16(truncated_hundredths(get_float_field(6)));
    s.Y_minus_Hyster = as_int16(truncated_hundredths(get_float_field(7)));
}

void pixel_setup_dialog() {
    Settings& s = settings;
    set_form_layout(19, 4, 60, 11, "Pixel Setup", 0, PIXEL_LAYOUT, count_of(PIXEL_LAYOUT));
    set_choice_field(0, MODES, 2, choice_index(s.Mode, 2));
    set_choice_field(1, BOX_SIZES, 2, choice_index(s.Box_Size, 2));
    set_long_field(2, s.X_Min + 1, 1, 192);
    set_long_field(3, s.X_Max + 1, 1, 192);
    set_long_field(4, s.Y_Center + 1, 1, 164);
    set_long_field(5, s.Period, 10, 600);
    if (run_form(shared_form) != 1) {
        return;
    }
    s.Mode = get_choice_field(0);
    s.Box_Size = get_choice_field(1);
    s.X_Min = as_int16(get_long_field(2) - 1);
    s.X_Max = as_int16(get_long_field(3) - 1);
    s.Y_Center = as_int16(get_long_field(4) - 1);
    s.Period = as_int16(get_long_field(5));
}

void correction_speeds_dialog() {
    Settings& s = settings;
    set_form_layout(22, 3, 58, 10, "Correction Speeds", 0, SPEEDS_LAYOUT, count_of(SPEEDS_LAYOUT));
    set_relay_hotkeys(1);
    set_float_field(0, s.Aggressiveness * 10.0f, 0.1f, 20.0f, 1);
    const int16_t speeds[4] = {s.X_plus_Speed, s.X_minus_Speed, s.Y_plus_Speed, s.Y_minus_Speed};
    for (int i = 0; i < 4; ++i) {
        set_float_field(1 + i, speeds[i] / 100.0f, 0.1f, 100.0f, 1);
    }
    set_float_field(5, s.Max_move / 100.0f, 0.1f, 9.9f, 1);
    if (run_form(shared_form) != 1) {
        return;
    }
    s.Aggressiveness = get_float_field(0) / 10.0f;
    s.X_plus_Speed = as_int16(truncated_hundredths(get_float_field(1)));
    s.X_minus_Speed = as_int16(truncated_hundredths(get_float_field(2)));
    s.Y_plus_Speed = as_int16(truncated_hundredths(get_float_field(3)));
    s.Y_minus_Speed = as_int16(truncated_hundredths(get_float_field(4)));
    s.Max_move = as_int16(truncated_hundredths(get_float_field(5)));
}

void tracking_control_dialog() {
    Settings& s = settings;
    set_form_layout(22, 3, 58, 7, "Tracking Control", 0, CONTROL_LAYOUT, count_of(CONTROL_LAYOUT));
    set_long_field(0, s.Min_move, 0, 2000);
    set_long_field(1, s.Dead_time, 0, 2000);
    set_long_field(2, s.Average_count, 1, 99);
    if (run_form(shared_form) != 1) {
        return;
    }
    s.Min_move = as_int16(get_long_field(0));
    s.Dead_time = as_int16(get_long_field(1));
    s.Average_count = as_int16(get_long_field(2));
}
