#include "display/graphics_mode.h"

#include "core/app.h"
#include "core/settings.h"
#include "core/timing.h"
#include "display/screen_geometry.h"
#include "platform/graphics.h"
#include "platform/graphics_png.h"
#include "textui/main_menu.h"
#include "textui/message_box.h"
#include "textui/text_screen.h"

#include <string>

namespace {

constexpr const char* VGA256_DRIVER_NAME = "VGA256";
constexpr const char* DRIVER_DIRECTORY = "";

// Settings.Video_card 1-5 name these drivers.
constexpr int16_t CARD_DRIVERS[] = {GR_VGA, GR_EGA, GR_CGA, GR_HERCMONO, DRIVER_VGA256};

bool choose_mode_for_driver() {
    ScreenGeometry& g = screen_geometry;
    switch (g.driver) {
    case GR_CGA:
        g.mode = settings.Color_display == 0 ? GR_CGA_C1 : GR_CGA_HI;
        apply_kind_geometry(VideoCga, settings.Color_display);
        return true;
    case GR_EGA:
    case GR_EGA64:
    case GR_EGAMONO:
        g.mode = GR_EGA_HI;
        apply_kind_geometry(VideoEga, settings.Color_display);
        return true;
    case GR_HERCMONO:
        g.mode = GR_HERC_HI;
        settings.Color_display = 1;
        apply_kind_geometry(VideoHercules, settings.Color_display);
        return true;
    case GR_VGA:
        g.mode = GR_VGA_MED;
        apply_kind_geometry(VideoVga16, settings.Color_display);
        return true;
    case DRIVER_VGA256:
        g.mode = GR_VGA256_MODE;
        apply_kind_geometry(VideoVga256, settings.Color_display);
        return true;
    default: return false;
    }
}

// An initialisation error: remembered, and reported with graphics_failed set only while
// the alert is up, so that the next entry tries again.
int16_t fail_entry(int16_t code) {
    ScreenGeometry& g = screen_geometry;
    g.graphics_error = code;
    g.graphics_failed = true;
    report_graphics_error(code);
    g.graphics_failed = false;
    return 0;
}

} // namespace

int16_t select_graphics_mode() {
    ScreenGeometry& g = screen_geometry;
    if (g.graphics_open) {
        gr_close();
    }
    g.graphics_open = false;
    g.graphics_failed = false;
    const int16_t card = settings.Video_card;
    if (card == 0) {
        int16_t driver = 0;
        int16_t mode = 0;
        gr_detect(driver, mode);
        // A VGA always runs the 256-colour mode.
        g.driver = driver == GR_VGA ? DRIVER_VGA256 : driver;
        g.mode = mode;
    } else if (card >= 1 && card <= 5) {
        g.driver = CARD_DRIVERS[card - 1];
    }
    int16_t result = 1;
    if (!choose_mode_for_driver()) {
        g.graphics_error = 0;
        g.graphics_failed = true;
        result = 0;
    }
    set_colour_scheme();
    return result;
}

int16_t enter_graphics() {
    ScreenGeometry& g = screen_geometry;
    if (g.graphics_failed) {
        report_graphics_error(g.graphics_error);
        return 0;
    }
    if (g.graphics_open) {
        gr_set_mode(g.mode);
    } else {
        if (g.driver == DRIVER_VGA256 && !g.vga256_registered) {
            const int16_t number = gr_register_driver(VGA256_DRIVER_NAME);
            if (number < 0) {
                gr_result();
                return fail_entry(number);
            }
            g.vga256_registered = true;
        }
        gr_init(g.driver, g.mode, DRIVER_DIRECTORY);
        const int16_t code = gr_result();
        if (code != GR_OK) {
            return fail_entry(code);
        }
        g.graphics_open = true;
        g.max_colour = static_cast<uint8_t>(gr_max_colour());
        g.text_height = static_cast<uint8_t>(gr_text_height("A"));
    }
    load_palette();
    gr_set_fill_style(GR_EMPTY_FILL, 0);
    return 1;
}

void leave_graphics() {
    flush_keyboard();
    app.app_state = Menu;
    app.focus_active = 0;
    if (screen_geometry.display_kind == VideoCga) {
        gr_set_mode(0);
    }
    gr_restore_text_mode();
    redraw_main_screen(1);
}

std::string graphics_error_message(int16_t code) {
    std::string message = "The following graphics error occurred:\n";
    if (code != 0) {
        message += gr_error_text(code);
    } else {
        message += "Unsuported graphics mode detected, try supplying an override on the command "
                   "line.";
    }
    return message;
}

void report_graphics_error(int16_t code) { show_alert(graphics_error_message(code).c_str()); }

void close_graphics_layer() {
    gr_dump_png_at_exit();
    if (screen_geometry.graphics_open) {
        gr_close();
        screen_geometry.graphics_open = false;
    }
}
