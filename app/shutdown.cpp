#include "app/program.h"

#include "camera/relays.h"
#include "camera/serial_port.h"
#include "display/graphics_mode.h"
#include "platform/frontend.h"
#include "platform/textscreen.h"
#include "textui/text_screen.h"

#include <cstdio>

int shut_down() {
    // Whatever ends the program, no relay is left closed behind it: the cancel goes out
    // before anything else is done.
    release_relays();
    frontend_before_exit();
    close_camera_port();
    close_graphics_layer();
    con_set_text_mode(text_mode_at_start());
    con_clear();
    show_cursor();
    frontend_present();
    frontend_stop();
    std::printf("Bye from ASTRIVEL.EXE\n");
    std::fflush(stdout);
    return 0;
}
