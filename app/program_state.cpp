#include "app/program.h"

#include "app/imaging_views.h"

#include "camera/relays.h"
#include "camera/serial_port.h"
#include "core/app.h"
#include "core/camera_options.h"
#include "core/data_buffer.h"
#include "core/focus_state.h"
#include "core/image_allocator.h"
#include "core/settings.h"
#include "core/track_box.h"
#include "display/crosshair_view.h"
#include "display/render.h"
#include "display/screen_geometry.h"
#include "display/track_layout.h"
#include "focus/focus_cycle.h"
#include "focus/focus_guiding.h"
#include "focus/focus_lines.h"
#include "imagefile/disk_error.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/graphics.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "platform/textscreen.h"
#include "textui/main_menu.h"
#include "textui/message_box.h"
#include "textui/status_messages.h"
#include "textui/text_screen.h"
#include "textui/windows.h"
#include "tracking/move_telescope.h"
#include "tracking/track_log.h"

#include <cstdlib>
#include <cstring>

void reset_program_state() {
    // What is open first, while the state that says how to close it is still there.
    close_camera_port();
    serial_install_device(nullptr);
    close_info_box(1);
    restore_saved_area();
    frontend_install(nullptr);
    headless_set_script("");
    plat_use_real_clock();
    kbd_reset();
    con_reset();
    gr_reset();

    settings = SETTINGS_DEFAULTS;
    app = APP_DEFAULTS;
    data_buffer = {};
    focus = {};
    focus_guiding = {};
    track_state = {};
    image_allocate = std::malloc;
    allocate_image_buffers();
    if (ImageBuffer != nullptr) {
        std::memset(ImageBuffer, 0, IMAGE_BLOCK_BYTES);
    }
    for (uint8_t* buffer : {zoom_save_buffer, render_buffer}) {
        if (buffer != nullptr) {
            std::memset(buffer, 0, IMAGE_PIXELS);
        }
    }

    text_colours = {};
    status_messages = {};
    main_menu = {};

    screen_geometry = {};
    view_options = {};
    frame_layout = {};
    histogram = {};
    track_layout = {};
    crosshair = {};

    reset_camera_options();
    camera_link = CAMERA_LINK_DEFAULTS;
    focus_download = {};
    line_peak_search = {};
    focus_peak = {};
    relay_closure_ended();
    close_track_log();
    move_cycles = 1;

    install_critical_error_handler();
    install_program_hooks();
}
