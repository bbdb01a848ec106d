#include "app/features.h"
#include "app/program.h"

#include "app/autotrack_view.h"
#include "camera/camera_host.h"
#include "camera/camera_options.h"
#include "core/config.h"
#include "core/settings.h"
#include "display/graphics_mode.h"
#include "display/screen_geometry.h"
#include "textui/main_menu.h"
#include "textui/message_box.h"
#include "textui/status_messages.h"

namespace {

// An alert always appears on the text screen: a graphics view is left for the menu first.
void leave_graphics_view() {
    if (app.app_state != Menu) {
        leave_graphics();
    }
}

void show_camera_error_box(const char* text) {
    leave_graphics();
    show_alert(text);
}

bool colour_cga_screen() {
    return screen_geometry.display_kind == VideoCga && settings.Color_display != 0;
}

constexpr CameraHost PROGRAM_CAMERA_HOST = {
    .alert = show_alert,
    .error = show_camera_error_box,
    .progress_open = show_info_box,
    .progress_print = print_in_info_box,
    .progress_close = close_info_box,
    .status = post_status_message,
    .image_changed = show_data_buffer_status,
    .colour_cga_screen = colour_cga_screen,
};

} // namespace

void install_program_hooks() {
    main_menu.items = MAIN_MENU_TABLE;
    after_read_config = reset_camera_options;
    before_alert = leave_graphics_view;
    camera_host = PROGRAM_CAMERA_HOST;
    focus_guiding = PROGRAM_FOCUS_GUIDING;
}
