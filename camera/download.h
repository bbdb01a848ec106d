// Bringing the picture from the camera line by line to the caller's sink: the whole frame at
// once (the Grab command, the driver), or one line per call for focus mode and guiding; and
// the record of the picture once it is in.
#pragma once

#include "camera/camera_error.h"
#include "camera/camera_requests.h"
#include "core/data_buffer.h"

#include <cstdint>

inline constexpr int HALF_FRAME_LINES = 83;
// Below a half-height frame: the image's lines from here on hold nothing of the camera's,
// and the program clears them once the frame is in.
inline constexpr int HALF_FRAME_CLEAR_FROM = 82;

// True when the status read at the start of a download shows a half-height frame.
bool half_height_frame(uint8_t status);

// Reads the status and sets the readout window (the request's, or the whole frame), then
// tells the sink that the lines follow.
DownloadResult begin_line_download(const DownloadRequest& request);
// Line n of the frame, to the sink.
CameraError download_line(const LineDownload& frame, int n, const LineSink& sink);
// The whole download: its start, then every line to the sink. Esc after a line stops it
// (-1; the key stays waiting).
DownloadResult download_image(const DownloadRequest& request);
// The line of the last line reply (count pixels, decoded where it came compressed) to the
// sink as line n.
void deliver_line_reply(int n, int count, const LineSink& sink);

// Completes the record of the picture just downloaded: the exposure time the camera says
// (else the one asked for), the response of the A/D window it read back, the picture stamp
// with the telescope, and the flags of a new picture.
void finish_image(const ImageRecordRequest& request, DataBuffer& record);
