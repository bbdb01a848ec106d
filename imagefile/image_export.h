// Image files for today's tools: the image and its header values as a FITS file (for
// astronomy software, and for drivers that deliver frames as FITS) or as a PNG picture.
#pragma once

#include "imagefile/image_file.h"

#include <string>

inline constexpr const char* INSTRUMENT_NAME = "KV-9";

struct ImageFileContents {
    uint8_t pixels[IMAGE_PIXELS] = {}; // line 0 at the top
    ImageHeader header = {};
};

// A calendar date and time read from a picture stamp.
struct StampTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Reads the bytes of an image file. An image file is exactly 31872 bytes whose header
// starts with the byte 118, holds a note of text and four readable numbers; anything else
// gives false and why, in words ("is 1200 bytes long, not 31872").
bool parse_image_file(const std::string& bytes, ImageFileContents& out, std::string& why);

// The date and time of a picture stamp ("Picture taken 12/21/25 at 23:59:58"); false when
// the note is no picture stamp. Two-digit years from 80 are 19xx, below 80 20xx.
bool picture_stamp_time(const char* note, StampTime& time);

// A stamp's date and time in UTC, for a stamp of a zone minutes_east of UTC.
StampTime stamp_in_utc(const StampTime& local, int minutes_east);

// The image as a 2-D FITS file: BITPIX 8, 192 x 165, the bottom line first
// (ROWORDER 'BOTTOM-UP'), so that a viewer shows it as the program does; EXPTIME (s),
// FOCALLEN (mm), APTAREA (mm2), XPIXSZ and YPIXSZ (um), INSTRUME, DATE-OBS from the picture
// stamp when it has one (in UTC: by the zone the header records, else by this computer's,
// which a COMMENT then says), the note as a COMMENT. False with why when the library fails.
bool image_fits_bytes(const ImageFileContents& image, std::string& fits, std::string& why);

// A frame as the camera delivers it, of any size: the whole sensor, a readout window or the
// low-resolution frame (the INDI driver's images).
struct FitsFrame {
    const uint8_t* pixels = nullptr; // line by line, the top line first
    int width = IMAGE_WIDTH;
    int lines = IMAGE_LINES;
    ImageHeader header = {};
    // n for pixels binned n x n: XPIXSZ and YPIXSZ are n times the camera's, and above 1
    // XBINNING and YBINNING say n.
    int binning = 1;
    const char* image_type = nullptr; // IMAGETYP ("Light Frame", "Dark Frame"); none when null
};

// The frame as a 2-D FITS file with the keywords of image_fits_bytes (which is this for the
// whole image, unbinned, without a type).
bool frame_fits_bytes(const FitsFrame& frame, std::string& fits, std::string& why);

// The image as an 8-bit grey PNG, line 0 at the top, with the note as its comment.
bool image_png_bytes(const ImageFileContents& image, std::string& png, std::string& why);
