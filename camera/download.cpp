#include "camera/download.h"

#include "camera/camera_command.h"
#include "camera/camera_host.h"
#include "camera/camera_registers.h"
#include "camera/line_store.h"
#include "camera/packet.h"
#include "camera/picture_stamp.h"
#include "camera/reply_readers.h"
#include "core/app.h"
#include "core/data_buffer.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "core/timing.h"

#include <cstdio>
#include <cstring>

LineDownload line_download = {};

namespace {

constexpr int LINES_LEFT_X = 15;
constexpr int LINES_LEFT_Y = 2;

bool in_menu() { return app.app_state == Menu; }

// Reads the status and chooses the frame: the focus window while focus mode is active,
// else the whole sensor with the line count given.
CameraError start_frame(int16_t half_frame_lines) {
    peak.peak_search_on = 0;
    CameraError result = camera_command(QUERY_STATUS);
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    line_download.status = last_reply_byte;
    if (app.focus_active != 0) {
        line_download = {focus.window_line, focus.window_pixel, focus.window_lines,
                         focus.window_pixels, line_download.status};
    } else {
        const bool full = (line_download.status & STATUS_FULL_FRAME) != 0;
        line_download = {0, 0, static_cast<int16_t>(full ? IMAGE_LINES : half_frame_lines),
                         IMAGE_WIDTH, line_download.status};
    }
    return set_readout_window(line_download.first_pixel, line_download.width);
}

CameraError request_line(int n) {
    uint8_t data[1] = {static_cast<uint8_t>(line_download.first_line + n)};
    return camera_command(LINE_REQUEST, data);
}

} // namespace

CameraError download_image() {
    CameraError result = start_frame(IMAGE_LINES);
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    if (in_menu()) {
        camera_progress_open("Downloading the image.\nLines Left: ");
    }
    data_buffer.data_present = 0;
    for (int line = 0; line < line_download.line_count; ++line) {
        if (in_menu()) {
            char text[16];
            std::snprintf(text, sizeof text, "%3d", line_download.line_count - line);
            camera_progress_print(text, LINES_LEFT_X, LINES_LEFT_Y);
        }
        result = request_line(line);
        if (result != CAMERA_NO_ERROR) {
            break;
        }
        store_line(line, line_download.width);
        if (escape_pending() != 0) {
            result = CAMERA_USER_ABORT;
            break;
        }
    }
    camera_progress_close(1);
    if (result == CAMERA_NO_ERROR) {
        finish_image(line_download.status);
    }
    return result;
}

CameraError begin_line_download() { return start_frame(HALF_FRAME_LINES); }

CameraError download_line(int n) {
    const CameraError result = request_line(n);
    if (result == CAMERA_NO_ERROR) {
        store_line(n, line_download.width);
    }
    return result;
}

void finish_image(uint8_t status) {
    uint8_t time[2] = {};
    if (camera_command(QUERY_EXPOSURE_TIME, time) == CAMERA_NO_ERROR) {
        data_buffer.exposure_time = time[0] + 256 * time[1];
    } else {
        data_buffer.exposure_time = static_cast<uint16_t>(settings.Imaging_time);
    }
    read_adc_window();
    stamp_picture_time();
    if ((status & STATUS_FULL_FRAME) == 0) {
        std::memset(ImageBuffer + HALF_FRAME_CLEAR_FROM * IMAGE_WIDTH, 0,
                    static_cast<size_t>((IMAGE_LINES - HALF_FRAME_CLEAR_FROM) * IMAGE_WIDTH));
    }
    data_buffer.data_present = 1;
    data_buffer.new_data = 1;
    data_buffer.modified = 1;
    if (in_menu()) {
        camera_image_changed();
    }
}
