#include "app/program.h"

#include "app/program_camera.h"
#include "camera/serial_port.h"
#include "core/app.h"
#include "core/config.h"
#include "core/timing.h"
#include "display/graphics_mode.h"
#include "platform/frontend.h"
#include "textui/main_menu.h"
#include "textui/message_box.h"
#include "textui/text_screen.h"

#include <cstdio>
#include <string>

int astrivel_main() {
    if (!init_globals()) {
        frontend_stop();
        std::printf("\nERROR - Insufficient memory.");
        std::fflush(stdout);
        return 1;
    }
    const int config_read = read_config();
    const int graphics_found = select_graphics_mode();
    init_text_ui();
    redraw_main_screen(0);
    if (config_read == 0) {
        show_alert("The configuration file ASTRIVEL.CFG was either not found or was damaged.  "
                   "All parameters will be initialized to default values.");
    }
    if (graphics_found == 0) {
        show_alert("The graphics routines did not detect a suitable graphics format.  Try using "
                   "the PC command to indicate the graphics capability of your PC.");
    }
    if (zoom_save_buffer == nullptr) {
        show_alert("There is not enough memory for a zoom buffer. Image zooming will modify the "
                   "image in memory.");
    }
    open_camera_port();
    establish_program_link();
    redraw_current_menu_item(1);
    flush_keyboard();
    do {
        run_main_loop_pass();
    } while (app.quit_requested == 0);
    settings_from_camera_link();
    write_config();
    shut_down();
    // Settings that could not be saved are a failure of the run, said after the farewell.
    const std::string unsaved = unsaved_settings_message();
    std::fputs(unsaved.c_str(), stderr);
    return unsaved.empty() ? 0 : 1;
}
