// The image file: exactly 31872 bytes, the 165 pixel lines of 192 bytes (line 0 at the top)
// followed by one 192-byte header record of text fields. The header is written with
// "%c%-78s%10ld%#10.3f%#10.3f%#10.3f" and each number read back from its 10-character slice.
#pragma once

#include "core/app.h"
#include "core/data_buffer.h"

#include <cfloat>
#include <cstdint>
#include <string>

inline constexpr int IMAGE_FILE_RECORDS = IMAGE_LINES + 1; // 166
inline constexpr int IMAGE_RECORD_BYTES = IMAGE_WIDTH;     // 192
inline constexpr int IMAGE_FILE_BYTES = IMAGE_BLOCK_BYTES; // 31872
inline constexpr uint8_t IMAGE_HEADER_TEXT_CHARS = 118;    // the header's first byte
inline constexpr int IMAGE_NOTE_CHARS = 77;                // of the 78-character slice

// Offsets within the header record.
inline constexpr int HEADER_NOTE_OFFSET = 1;
inline constexpr int HEADER_EXPOSURE_OFFSET = 79;
inline constexpr int HEADER_FOCAL_LENGTH_OFFSET = 89;
inline constexpr int HEADER_APERTURE_OFFSET = 99;
inline constexpr int HEADER_RESPONSE_OFFSET = 109;
inline constexpr int HEADER_NUMBER_CHARS = 10;
// The time zone of the picture stamp, in the record's tail after the text (byte 119 ends
// the text; readers of the text ignore what follows): "UTC+09:00", then zeros. Written when
// the zone is known; a file without it (older files) leaves the zone unknown.
inline constexpr int HEADER_ZONE_OFFSET = 120;
inline constexpr int HEADER_ZONE_CHARS = 9;
inline constexpr int UTC_OFFSET_MAX_MINUTES = 14 * 60; // the zones of the world lie within

// Limits applied when a header is read: every value the program itself writes lies within
// them, so an image saved and loaded again keeps its values.
inline constexpr int32_t EXPOSURE_UNREADABLE_HUNDREDTHS = 12000;
inline constexpr int32_t EXPOSURE_MIN_HUNDREDTHS = 1;
// Added images sum their exposures, up to the largest 32-bit value (all ten characters).
inline constexpr int32_t EXPOSURE_MAX_HUNDREDTHS = INT32_MAX;
// The least focal length and aperture of the Telescope Setup; the zoom multiplies the focal
// length by 4 each time an image saved zoomed is zoomed again, so it has no upper limit.
inline constexpr double FOCAL_LENGTH_MIN_INCHES = 0.1;
inline constexpr double FOCAL_LENGTH_MAX_INCHES = FLT_MAX;
inline constexpr double APERTURE_MIN_SQUARE_INCHES = 0.01;
inline constexpr double APERTURE_MAX_SQUARE_INCHES = 250000.0;
// The response is the Telescope Setup's factor (100 - 1000000) times the gain (up to 4),
// which the crosshair's magnitude keys scale up or down without a limit: any value above
// zero that its slice shows (three decimals) is a response.
inline constexpr double RESPONSE_MIN = 0.001;
inline constexpr double RESPONSE_MAX = FLT_MAX;

struct ImageHeader {
    char note[IMAGE_NOTE_CHARS + 1] = "";
    int32_t exposure_time = 0;  // hundredths of a second
    float focal_length = 0.0f;  // inches
    float aperture_area = 0.0f; // square inches
    float response = 0.0f;
    // The zone of the picture stamp in the note, when known: minutes east of UTC.
    bool stamp_zone_known = false;
    int16_t stamp_utc_offset_minutes = 0;
};

// What takes the place of a focal length, aperture or response that cannot be read: the
// current telescope settings.
struct HeaderFallbacks {
    float focal_length = 0.0f;
    float aperture_area = 0.0f;
    float response = 0.0f;
};

// A header as read: the values with the limits applied, and which numbers were readable.
struct HeaderReading {
    ImageHeader header = {};
    bool exposure_read = false;
    bool focal_length_read = false;
    bool aperture_read = false;
    bool response_read = false;
};

// The header values of the image in memory.
ImageHeader image_header_of(const DataBuffer& data);

// "UTC+09:00", "UTC-03:30", "UTC+00:00" for an offset in minutes east of UTC.
std::string utc_offset_text(int minutes_east);
// Reads that text from the zone slice (HEADER_ZONE_CHARS, then a zero byte); false for
// anything else or an offset beyond UTC_OFFSET_MAX_MINUTES.
bool read_utc_offset(const uint8_t* slice, int& minutes_east);

// Fills the 192-byte record (the unused tail with zeros, and the stamp's zone when known). Each
// number stays within its slice: one whose "%#10.3f" text is longer than 10 characters is written
// with fewer decimals, and beyond ten digits in exponent form, which "%f" reads as well.
void format_image_header(const ImageHeader& header, uint8_t* record);
// Reads a 192-byte record. Never fails: an unreadable number takes its fallback (the
// exposure 120 s) and every number is limited to its range.
HeaderReading read_image_header(const uint8_t* record, const HeaderFallbacks& fallbacks);

// Why a 192-byte record is not an image file's header, or "" when it is: the first byte is
// 118 and the 118 characters after it are text (no control character, no zero byte), as
// every image file the program writes holds.
const char* image_header_problem(const uint8_t* record);

// A number slice as scanf's "%ld" reads it: false when it does not start with one.
bool read_long_slice(const uint8_t* slice, int chars, long long& value);
// The same for "%f" (decimal digits, a point, an exponent; no "inf" or "nan").
bool read_float_slice(const uint8_t* slice, int chars, double& value);
