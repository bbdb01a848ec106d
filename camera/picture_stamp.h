// The picture stamp: when the image was taken, and the telescope it was taken with.
#pragma once

#include "core/data_buffer.h"

// Writes the date and time of now into the record's note ("Picture taken 03/05/94 at
// 07:08:09") with this computer's time zone, the telescope's focal length (inches) and aperture
// area (square inches), and clears the name and the zoomed flag.
void stamp_picture_time(DataBuffer& record, float focal_length, float area);
