/*
 * Checks how an ImageHeader becomes a fixed-width text record and how such a record is read back.
 * Expected and damaged records are built by hand as text, so format_image_header and
 * read_image_header are tested against the layout itself and not just against each other. Writing
 * must keep each number within its ten characters, because the reader finds fields by position.
 * Reading is lenient: it limits numbers that are out of range, puts fallback values in place of
 * unreadable ones and reports through flags which numbers were really read.
 */
#include "imagefile/image_file.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Takes the whole record by its length, so zero bytes in the tail are compared too and do not end
// the string.
std::string record_text(const uint8_t* record) {
    return std::string(reinterpret_cast<const char*>(record), IMAGE_RECORD_BYTES);
}

// A header record from the text of its six fields, padded with zeros.
std::string hand_record(const std::string& note, const std::string& exposure,
                        const std::string& focal, const std::string& aperture,
                        const std::string& response) {
    // One lead byte, 78 note characters and four slices of ten make 119 characters of text. The
    // slices are joined without padding, so the first three must be exactly ten wide; a short last
    // one is filled up with zeros. The note must not exceed 78 characters, or the unsigned
    // subtraction wraps to a huge count.
    std::string r =
        "\x76" + note + std::string(78 - note.size(), ' ') + exposure + focal + aperture + response;
    r.resize(IMAGE_RECORD_BYTES, '\0');
    return r;
}

// The pointer is into the string's own storage, so the string must outlive its use and stay
// unchanged meanwhile.
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Focal length, aperture area and response, in that order. There is no entry for the exposure; an
// unreadable one becomes 12000.
constexpr HeaderFallbacks SETTINGS_VALUES = {110.0f, 51.0f, 10000.0f};

// The header of the records hand_record makes below.
ImageHeader stamped_header() {
    ImageHeader h;
    std::strcpy(h.note, "Picture taken 12/21/25 at 23:59:58");
    h.exposure_time = 6000;
    h.focal_length = 80.0f;
    h.aperture_area = 12.5f;
    h.response = 25000.0f;
    return h;
}

TEST(ImageHeader, IsWrittenFieldByFieldIntoItsSlices) {
    ImageHeader h = stamped_header();
    uint8_t record[IMAGE_RECORD_BYTES];
    // Filling the record with a nonzero pattern first shows up any byte the writer leaves
    // untouched, the zeros of the tail included.
    std::memset(record, 0xAA, sizeof record);
    format_image_header(h, record);
    EXPECT_EQ(record_text(record), hand_record("Picture taken 12/21/25 at 23:59:58", "      6000",
                                               "    80.000", "    12.500", " 25000.000"));
    EXPECT_EQ(record[119], 0);
}

// The zone of the picture stamp goes into the record's tail, after the text's end: the text
// a reader of the six fields takes is the same with it and without it.
TEST(ImageHeader, TheStampsZoneIsWrittenAfterTheTextAndReadBack) {
    // The same header is written twice, differing just in its zone. -210 minutes become
    // "UTC-03:30", nine characters, and the rest of the tail stays zero.
    ImageHeader h = stamped_header();
    uint8_t without[IMAGE_RECORD_BYTES];
    format_image_header(h, without);
    h.stamp_zone_known = true;
    h.stamp_utc_offset_minutes = -210;
    uint8_t with[IMAGE_RECORD_BYTES];
    format_image_header(h, with);
    EXPECT_EQ(record_text(with).substr(0, HEADER_ZONE_OFFSET),
              record_text(without).substr(0, HEADER_ZONE_OFFSET));
    EXPECT_EQ(record_text(with).substr(HEADER_ZONE_OFFSET),
              "UTC-03:30" + std::string(IMAGE_RECORD_BYTES - HEADER_ZONE_OFFSET - 9, '\0'));
    EXPECT_STREQ(image_header_problem(with), "");
    const HeaderReading r = read_image_header(with, SETTINGS_VALUES);
    EXPECT_TRUE(r.header.stamp_zone_known);
    EXPECT_EQ(r.header.stamp_utc_offset_minutes, -210);
    EXPECT_STREQ(r.header.note, h.note);
    EXPECT_EQ(r.header.exposure_time, 6000);
    EXPECT_FALSE(read_image_header(without, SETTINGS_VALUES).header.stamp_zone_known);
}

// The accepted hours reach from -12:00 to +14:00 here, and one minute past +14:00 is refused. Both
// hour digits are needed, and a character right after the minutes spoils the zone. A refused zone
// leaves an offset of 0, the same as a real "UTC+00:00", so stamp_zone_known is what tells them
// apart.
TEST(ImageHeader, AZoneIsReadOnlyAsTheProgramWritesIt) {
    const struct {
        const char* tail;
        bool read;
        int minutes_east;
    } cases[] = {
        {"UTC+09:00", true, 540},   {"UTC-03:30", true, -210}, {"UTC+00:00", true, 0},
        {"UTC+14:00", true, 840},   {"UTC-12:00", true, -720}, {"UTC+14:01", false, 0},
        {"UTC+09:60", false, 0},    {"UTC 09:00", false, 0},   {"GMT+09:00", false, 0},
        {"UTC+9:00 ", false, 0},    {"UTC+09:00x", false, 0},  {"", false, 0},
        {"\xff\xff\xff", false, 0}, // whatever an older program left in the tail
    };
    for (const auto& c : cases) {
        std::string record = hand_record("Picture taken 12/21/25 at 23:59:58", "      6000",
                                         "    80.000", "    12.500", " 25000.000");
        // Replaces just as many bytes as the tail text has, so the record keeps its length and
        // zeros follow the text.
        record.replace(HEADER_ZONE_OFFSET, std::strlen(c.tail), c.tail);
        const ImageHeader h = read_image_header(bytes(record), SETTINGS_VALUES).header;
        EXPECT_EQ(h.stamp_zone_known, c.read) << c.tail;
        EXPECT_EQ(h.stamp_utc_offset_minutes, c.minutes_east) << c.tail;
        if (c.read) {
            EXPECT_EQ(utc_offset_text(c.minutes_east), c.tail);
        }
    }
}

TEST(ImageHeader, ReadsBackWhatWasWrittenWithinTheLimits) {
    ImageHeader h;
    // 77 characters are the longest note that is read back, one less than its slice.
    std::strcpy(h.note, std::string(77, 'n').c_str());
    h.exposure_time = 59999;
    h.focal_length = 1999.9994f;
    h.aperture_area = 0.2504f;
    h.response = 99999.9f;
    uint8_t record[IMAGE_RECORD_BYTES];
    format_image_header(h, record);
    const HeaderReading r = read_image_header(record, SETTINGS_VALUES);
    EXPECT_STREQ(r.header.note, h.note);
    EXPECT_EQ(r.header.exposure_time, 59999);
    // The slice holds three decimals, so 1999.9994 comes back as 1999.999, and 0.2504 below as
    // 0.25.
    EXPECT_FLOAT_EQ(r.header.focal_length, 1999.999f);
    EXPECT_FLOAT_EQ(r.header.aperture_area, 0.25f);
    EXPECT_FLOAT_EQ(r.header.response, 99999.9f);
    EXPECT_TRUE(r.exposure_read && r.focal_length_read && r.aperture_read && r.response_read);
}

TEST(ImageHeader, NumbersAreLimitedOrReplacedWhenRead) {
    struct Row {
        const char* what;
        std::string exposure, focal, aperture, response;
        int32_t exposure_hundredths;
        float focal_length, aperture_area, response_factor;
    };
    // Two kinds of bad value are kept apart. A number that is too large or too small moves to the
    // nearest limit: an exposure of 0 becomes 1, and an aperture of 300000 becomes 250000. Text
    // that holds no number, with "nan" and "inf" counted as such, takes the fallback. A number
    // followed by garbage counts up to the garbage, so "2.5e4.0" is 25000. An exponent too big for
    // a float is a limit case, not garbage: "1e9999" gives FLT_MAX.
    const Row rows[] = {
        {"in range", "      1000", "    80.000", "    12.500", " 25000.000", 1000, 80, 12.5f,
         25000},
        {"blank slices", std::string(10, ' '), std::string(10, ' '), std::string(10, ' '),
         std::string(10, ' '), 12000, 110, 51, 10000},
        {"zero and below", "         0", "     0.000", "    -1.000", "         0", 1, 0.1f, 0.01f,
         0.001f},
        // What the program writes itself: sums of exposures, zoomed focal lengths, responses
        // times the gain.
        {"above the form ranges", "    120000", "  8000.000", "250000.000", "4000000.00", 120000,
         8000, 250000, 4000000},
        {"above the limits", "9999999999", "    1e9999", "    300000", "  1e99999 ", INT32_MAX,
         FLT_MAX, 250000, FLT_MAX},
        {"garbage", "   abc    ", "  x80.000 ", "    --1.0 ", "  .e5     ", 12000, 110, 51, 10000},
        {"nan and inf", "       nan", "       nan", "       inf", "      -inf", 12000, 110, 51,
         10000},
        {"number then garbage", "    50xyz ", "   7.5abc ", "   1e3    ", "  2.5e4.0 ", 50, 7.5f,
         1000, 25000},
        {"vanishing exponent", "    -60000", "   1e-9999", "   1e-9999", "1.5000e+11", 1, 0.1f,
         0.01f, 1.5e11f},
    };
    for (const Row& row : rows) {
        const std::string record =
            hand_record("", row.exposure, row.focal, row.aperture, row.response);
        const HeaderReading r = read_image_header(bytes(record), SETTINGS_VALUES);
        EXPECT_EQ(r.header.exposure_time, row.exposure_hundredths) << row.what;
        EXPECT_FLOAT_EQ(r.header.focal_length, row.focal_length) << row.what;
        EXPECT_FLOAT_EQ(r.header.aperture_area, row.aperture_area) << row.what;
        EXPECT_FLOAT_EQ(r.header.response, row.response_factor) << row.what;
    }
}

TEST(ImageHeader, UnreadableNumbersTakeTheSettingsLimitedToTheirRanges) {
    const std::string record = hand_record("", "      1000", "          ", "          ", "    ");
    // The fallbacks pass through the same lower limits as numbers from the record: 0.05 rises to
    // 0.1, and even NAN ends as the smallest aperture, 0.01. The flags still say that nothing was
    // read.
    const HeaderReading r = read_image_header(bytes(record), {0.05f, NAN, -5.0f});
    EXPECT_FLOAT_EQ(r.header.focal_length, 0.1f);
    EXPECT_FLOAT_EQ(r.header.aperture_area, 0.01f);
    EXPECT_FLOAT_EQ(r.header.response, 0.001f);
    EXPECT_FALSE(r.focal_length_read || r.aperture_read || r.response_read);
}

TEST(ImageHeader, NoteLosesTrailingBlanksAndControlCharactersAndStopsAtZero) {
    std::string record =
        hand_record("M42 \a\n  ", "         1", "         1", "         1", "      1000");
    EXPECT_STREQ(read_image_header(bytes(record), SETTINGS_VALUES).header.note, "M42");
    // Byte 0 is the lead byte, so index 3 is the "2" of "M42", and the note now ends before it.
    record[3] = '\0';
    EXPECT_STREQ(read_image_header(bytes(record), SETTINGS_VALUES).header.note, "M4");
    // The 78th character of the slice is not part of the note.
    record = hand_record(std::string(78, 'x'), "         1", "         1", "         1", "1000");
    EXPECT_EQ(std::strlen(read_image_header(bytes(record), SETTINGS_VALUES).header.note), 77u);
}

// A number too wide for "%#10.3f" keeps to its slice with fewer decimals or in exponent
// form, so the numbers after it stay in theirs and every one reads back.
TEST(ImageHeader, TooWideNumbersStayInTheirSlices) {
    struct Row {
        float value;
        const char* slice;
    };
    // "4000000.000" would need eleven characters, so one decimal is dropped. 987654321 has no
    // exact float and is held as 987654336, which fits only without decimals. 1.5e11 has twelve
    // digits before the point and needs the exponent form.
    const Row rows[] = {
        {4000000.0f, "4000000.00"},   {12345678.0f, "12345678.0"}, {-1234567.5f, "-1234567.5"},
        {987654321.0f, " 987654336"}, {1.5e11f, "1.5000e+11"},     {-3.0e38f, "-3.000e+38"},
    };
    for (const Row& row : rows) {
        ImageHeader h;
        h.exposure_time = 1000;
        h.focal_length = row.value;
        h.aperture_area = row.value;
        h.response = row.value;
        // The spare bytes after the record hold a known pattern, so a write past its end is
        // noticed.
        uint8_t record[IMAGE_RECORD_BYTES + 8];
        std::memset(record, 0x55, sizeof record);
        format_image_header(h, record);
        EXPECT_EQ(record_text(record),
                  hand_record("", "      1000", row.slice, row.slice, row.slice))
            << row.slice;
        EXPECT_EQ(record[IMAGE_RECORD_BYTES], 0x55);
        double read = 0;
        // Reads the slice directly, because read_image_header would raise the negative values to
        // its lower limit and hide what was written.
        ASSERT_TRUE(read_float_slice(record + HEADER_RESPONSE_OFFSET, HEADER_NUMBER_CHARS, read));
        EXPECT_FLOAT_EQ(static_cast<float>(read), row.value) << row.slice;
    }
    // The one exposure "%10ld" cannot hold is written as the nearest one it can.
    ImageHeader h;
    // INT32_MIN takes eleven characters with its sign; -999999999 is the lowest value that fits
    // into ten.
    h.exposure_time = INT32_MIN;
    uint8_t record[IMAGE_RECORD_BYTES];
    format_image_header(h, record);
    EXPECT_EQ(record_text(record).substr(HEADER_EXPOSURE_OFFSET, 10), "-999999999");
}

} // namespace
