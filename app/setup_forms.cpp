#include "app/setup_forms.h"

#include "app/features.h"

#include "camera/link_setup.h"
#include "camera/serial_port.h"
#include "core/camera_options.h"
#include "core/settings.h"
#include "display/graphics_mode.h"
#include "textui/form_choices.h"
#include "textui/forms.h"
#include "textui/main_menu.h"
#include "textui/message_box.h"

namespace {

const char* const ENABLED_DISABLED[] = {"Enabled", "Disabled"};
const char* const GAINS[] = {"1x", "2x", "3x", "4x"};
const char* const PORTS[] = {"1-COM 1", "2-COM 2"};
const char* const RATES[] = {"Auto", "1-57.6K", "2-19.2K", "3-9600", "4-1200"};
const char* const CARDS[] = {"Auto", "VGA", "EGA", "CGA", "Hercules", "MCGA"};
const char* const SCHEMES[] = {"Color", "Monochrome", "NiteVision"};
constexpr int16_t CHOICE_FIRST = 0; // "Yes", "Enabled"

enum CameraField { ANTIBLOOMING, DARK_SUBTRACT, BASELINE, GAIN };

const FieldLayout CAMERA_LAYOUT[] = {
    {13, 1, choice_field, "Anti-Blooming gate", 'A', 0, 0},
    {18, 2, choice_field, "Dark subtract", 'D', 0, 0},
    {2, 3, long_field, "Camera baseline level", 'C', 0, 3},
    {17, 4, choice_field, "Gain expansion", 'G', 0, 0},
};

enum TelescopeField { FOCAL_LENGTH, APERTURE, RESPONSE };

const FieldLayout TELESCOPE_LAYOUT[] = {
    {2, 1, float_field, "Focal length (in)", 'F', 0, 7},
    {2, 2, float_field, "Aperture (in^2)", 'A', 0, 9},
    {2, 3, long_field, "Response factor", 'R', 0, 7},
};

enum PcField { PORT, RATE, CARD, SCHEME, ASPECT };

const FieldLayout PC_LAYOUT[] = {
    {15, 1, choice_field, "Serial port", 'S', 0, 0},
    {17, 2, choice_field, "Baud rate", 'B', 0, 0},
    {13, 3, choice_field, "Graphics card", 'G', 0, 0},
    {13, 4, choice_field, "Color display", 'C', 0, 0},
    {2, 5, float_field, "Aspect ratio", 'A', 0, 4},
    {34, 5, static_text, "(for Photo Display Mode)", 0, 0, 0},
};

constexpr int16_t count_of(const auto& array) {
    return static_cast<int16_t>(sizeof array / sizeof array[0]);
}

void change_link_rate(int16_t desired) {
    settings.Desired_baud_rate = desired;
    camera_link.desired_rate = desired;
    show_info_box(desired == RATE_AUTOMATIC ? "Finding the fastest possible baud rate..."
                                            : "Telling the camera to change baud rates...");
    const CameraError result = negotiate_link(desired);
    close_info_box(0);
    if (result == 0) {
        show_link_rate();
    }
}

} // namespace

void camera_setup_dialog() {
    set_form_layout(14, 4, 66, 9, "Camera Setup", ANTIBLOOMING, CAMERA_LAYOUT,
                    count_of(CAMERA_LAYOUT));
    set_choice_field(ANTIBLOOMING, ENABLED_DISABLED, 2, camera_options.antiblooming == 1 ? 0 : 1);
    set_choice_field(DARK_SUBTRACT, YES_NO_CHOICES, YES_NO_COUNT,
                     camera_options.dark_subtract == 1 ? 0 : 1);
    set_long_field(BASELINE, camera_options.baseline, 0, 255);
    set_choice_field(GAIN, GAINS, count_of(GAINS), camera_options.gain);
    if (run_form(shared_form) == 0) {
        return;
    }
    camera_options.antiblooming = get_choice_field(ANTIBLOOMING) == CHOICE_FIRST ? 1 : 0;
    camera_options.dark_subtract = get_choice_field(DARK_SUBTRACT) == CHOICE_FIRST ? 1 : 0;
    camera_options.gain = get_choice_field(GAIN);
    camera_options.baseline = gain_limited_baseline(get_long_field(BASELINE), camera_options.gain);
}

void telescope_setup_dialog() {
    set_form_layout(18, 4, 62, 8, "Telescope Setup", FOCAL_LENGTH, TELESCOPE_LAYOUT,
                    count_of(TELESCOPE_LAYOUT));
    set_float_field(FOCAL_LENGTH, settings.Focal_length, 0.1f, 2000.0f, 2);
    set_float_field(APERTURE, settings.Area, 0.01f, 250000.0f, 2);
    // A damaged setting beyond the 32-bit range starts the field at its limit.
    const float cal = settings.Cal_factor;
    set_long_field(RESPONSE,
                   cal >= 1.0e6f ? 1000000
                   : cal >= 0.0f ? static_cast<int32_t>(cal)
                                 : 0,
                   100, 1000000);
    if (run_form(shared_form) == 0) {
        return;
    }
    settings.Focal_length = get_float_field(FOCAL_LENGTH);
    settings.Area = get_float_field(APERTURE);
    settings.Cal_factor = static_cast<float>(get_long_field(RESPONSE));
}

void pc_command() {
    set_form_layout(4, 6, 75, 12, "PC Setup", PORT, PC_LAYOUT, count_of(PC_LAYOUT));
    set_choice_field(PORT, PORTS, count_of(PORTS), settings.Com_port);
    set_choice_field(RATE, RATES, count_of(RATES), settings.Desired_baud_rate);
    set_choice_field(CARD, CARDS, count_of(CARDS), settings.Video_card);
    set_choice_field(SCHEME, SCHEMES, count_of(SCHEMES), settings.Color_display);
    set_float_field(ASPECT, settings.Aspect_ratio, 0.8f, 1.3f, 2);
    if (run_form(shared_form) == 0) {
        return;
    }
    const int16_t port = get_choice_field(PORT);
    if (port != settings.Com_port) {
        settings.Com_port = port;
        camera_link.com_port = port;
        open_camera_port();
    }
    const int16_t rate = get_choice_field(RATE);
    if (rate != settings.Desired_baud_rate) {
        change_link_rate(rate);
    }
    settings.Video_card = get_choice_field(CARD);
    settings.Color_display = get_choice_field(SCHEME);
    settings.Aspect_ratio = get_float_field(ASPECT);
    select_graphics_mode();
    redraw_main_screen(1);
}
