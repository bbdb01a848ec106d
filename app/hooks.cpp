#include "app/features.h"
#include "app/program.h"

#include "app/autotrack_view.h"
#include "app/program_camera.h"
#include "camera/camera_host.h"
#include "core/camera_options.h"
#include "core/config.h"
#include "display/graphics_mode.h"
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

// What every start begins with that the file does not keep: the camera options; and the
// camera link as the file has it.
void after_config_read() {
    reset_camera_options();
    camera_link_from_settings();
}

constexpr CameraHost PROGRAM_CAMERA_HOST = {
    .alert = show_alert,
    .error = show_camera_error_box,
    .progress_open = show_info_box,
    .progress_print = print_in_info_box,
    .progress_close = close_info_box,
    .status = post_status_message,
};

} // namespace

void install_program_hooks() {
    main_menu.items = MAIN_MENU_TABLE;
    after_read_config = after_config_read;
    before_alert = leave_graphics_view;
    camera_host = PROGRAM_CAMERA_HOST;
    focus_guiding = PROGRAM_FOCUS_GUIDING;
}
