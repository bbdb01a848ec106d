#include "app/program_camera.h"

#include "camera/download.h"
#include "camera/link_setup.h"
#include "camera/serial_port.h"
#include "core/app.h"
#include "core/camera_options.h"
#include "core/data_buffer.h"
#include "core/image_lines.h"
#include "core/settings.h"
#include "focus/focus_cycle.h"
#include "textui/main_menu.h"

#include <cstdint>

namespace {

bool in_menu() { return app.app_state == Menu; }

void mark_image_absent(void*, const LineDownload&) { data_buffer.data_present = 0; }

void store_grabbed_line(void*, int n, const uint8_t* pixels, int count) {
    store_image_line(n, pixels, count);
}

constexpr LineSink IMAGE_SINK = {
    .context = nullptr, .begin = mark_image_absent, .line = store_grabbed_line};

} // namespace

ExposureRequest grab_exposure_request() {
    return {.hundredths = static_cast<uint16_t>(settings.Imaging_time),
            .options = camera_options,
            .dark_frame = false,
            .half_frame = false,
            .low_resolution = false,
            .show_progress = in_menu()};
}

CameraError grab_image() {
    const DownloadResult download = download_image({.whole_frame = true,
                                                    .half_frame_lines = IMAGE_LINES,
                                                    .window = {},
                                                    .show_progress = in_menu(),
                                                    .sink = IMAGE_SINK});
    if (download.error != CAMERA_NO_ERROR) {
        return download.error;
    }
    finish_program_image(download.frame.status);
    if (in_menu()) {
        show_data_buffer_status();
    }
    return CAMERA_NO_ERROR;
}

void establish_program_link() { establish_link(camera_options); }

void camera_link_from_settings() {
    camera_link.com_port = settings.Com_port;
    camera_link.desired_rate = settings.Desired_baud_rate;
    camera_link.actual_rate = settings.Actual_baud_rate;
}

void settings_from_camera_link() { settings.Actual_baud_rate = camera_link.actual_rate; }
