#include "camera/download.h"

#include "camera/camera_command.h"
#include "camera/camera_host.h"
#include "camera/camera_registers.h"
#include "camera/line_decode.h"
#include "camera/packet.h"
#include "camera/picture_stamp.h"
#include "camera/reply_readers.h"
#include "core/app.h"
#include "core/timing.h"

#include <cstdio>

namespace {

constexpr int LINES_LEFT_X = 15;
constexpr int LINES_LEFT_Y = 2;

// Reads the status and chooses the frame: the request's window, else the whole sensor
// with the line count that the status gives.
CameraError start_frame(const DownloadRequest& request, LineDownload& frame) {
    CameraError result = camera_command(QUERY_STATUS);
    if (result != CAMERA_NO_ERROR) {
        return result;
    }
    frame.status = last_reply_byte;
    if (!request.whole_frame) {
        frame.window = request.window;
    } else {
        const bool full = !half_height_frame(frame.status);
        frame.window = {0, 0, static_cast<int16_t>(full ? IMAGE_LINES : request.half_frame_lines),
                        IMAGE_WIDTH};
    }
    result = set_readout_window(frame.window.first_pixel, frame.window.width);
    if (result == CAMERA_NO_ERROR && request.sink.begin != nullptr) {
        request.sink.begin(request.sink.context, frame);
    }
    return result;
}

CameraError request_line(const LineDownload& frame, int n) {
    uint8_t data[1] = {static_cast<uint8_t>(frame.window.first_line + n)};
    return camera_command(LINE_REQUEST, data);
}

} // namespace

bool half_height_frame(uint8_t status) { return (status & STATUS_FULL_FRAME) == 0; }

DownloadResult begin_line_download(const DownloadRequest& request) {
    DownloadResult result;
    result.error = start_frame(request, result.frame);
    return result;
}

void deliver_line_reply(int n, int count, const LineSink& sink) {
    if (n < 0 || count < 0) {
        return;
    }
    if (count > LINE_PIXELS_MAX) {
        count = LINE_PIXELS_MAX;
    }
    const uint8_t* pixels = reply_log + 2;
    if (reply_log[1] != count) {
        decode_line(count);
        pixels = decoded_line;
    }
    if (sink.line != nullptr) {
        sink.line(sink.context, n, pixels, count);
    }
}

CameraError download_line(const LineDownload& frame, int n, const LineSink& sink) {
    const CameraError result = request_line(frame, n);
    if (result == CAMERA_NO_ERROR) {
        deliver_line_reply(n, frame.window.width, sink);
    }
    return result;
}

DownloadResult download_image(const DownloadRequest& request) {
    DownloadResult result = begin_line_download(request);
    if (result.error != CAMERA_NO_ERROR) {
        return result;
    }
    if (request.show_progress) {
        camera_progress_open("Downloading the image.\nLines Left: ");
    }
    const int16_t lines = result.frame.window.line_count;
    for (int line = 0; line < lines; ++line) {
        if (request.show_progress) {
            char text[16];
            std::snprintf(text, sizeof text, "%3d", lines - line);
            camera_progress_print(text, LINES_LEFT_X, LINES_LEFT_Y);
        }
        result.error = download_line(result.frame, line, request.sink);
        if (result.error != CAMERA_NO_ERROR) {
            break;
        }
        result.lines = static_cast<int16_t>(line + 1);
        if (escape_pending() != 0) {
            result.error = CAMERA_USER_ABORT;
            break;
        }
    }
    camera_progress_close(1);
    return result;
}

void finish_image(const ImageRecordRequest& request, DataBuffer& record) {
    uint8_t time[2] = {};
    if (camera_command(QUERY_EXPOSURE_TIME, time) == CAMERA_NO_ERROR) {
        record.exposure_time = time[0] + 256 * time[1];
    } else {
        record.exposure_time = request.asked_hundredths;
    }
    record.response = adc_response(request.cal_factor, read_adc_window());
    record.response_area = record.response * request.area;
    stamp_picture_time(record, request.focal_length, request.area);
    record.data_present = 1;
    record.new_data = 1;
    record.modified = 1;
}
