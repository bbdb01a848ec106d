// The picture stamp: when the image was taken, and the telescope it was taken with.
#pragma once

// Writes the date and time of now into DataBuffer.note ("Picture taken 03/05/94 at
// 07:08:09") with this computer's time zone, the telescope's focal length and aperture
// area, and clears the name and the zoomed flag.
void stamp_picture_time();
