#include "imagefile/image_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

std::string record_text(const uint8_t* record) {
    return std::string(reinterpret_cast<const char*>(record), IMAGE_RECORD_BYTES);
}

// A header record from the text of its six fields, padded with zeros.
std::string hand_record(const std::string& note, const std::string& exposure,
                        const std::string& focal, const std::string& aperture,
                        const std::string& response) {
    std::string r =
        "\x76" + note + std::string(78 - note.size(), ' ') + exposure + focal + aperture + response;
    r.resize(IMAGE_RECORD_BYTES, '\0');
    return r;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

constexpr HeaderFallbacks SETTINGS_VALUES = {110.0f, 51.0f, 10000.0f};

TEST(ImageHeader, IsWrittenFieldByFieldIntoItsSlices) {
    ImageHeader h;
    std::strcpy(h.note, "Picture taken 12/21/25 at 23:59:58");
    h.exposure_time = 6000;
    h.focal_length = 80.0f;
    h.aperture_area = 12.5f;
    h.response = 25000.0f;
    uint8_t record[IMAGE_RECORD_BYTES];
    std::memset(record, 0xAA, sizeof record);
    format_image_header(h, record);
    EXPECT_EQ(record_text(record), hand_record("Picture taken 12/21/25 at 23:59:58", "      6000",
                                               "    80.000", "    12.500", " 25000.000"));
    EXPECT_EQ(record[119], 0);
}

TEST(ImageHeader, ReadsBackWhatWasWrittenWithinTheLimits) {
    ImageHeader h;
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
    const Row rows[] = {
        {"in range", "      1000", "    80.000", "    12.500", " 25000.000", 1000, 80, 12.5f,
         25000},
        {"blank slices", std::string(10, ' '), std::string(10, ' '), std::string(10, ' '),
         std::string(10, ' '), 12000, 110, 51, 10000},
        {"zero and below", "         0", "     0.000", "    -1.000", "         0", 1, 0.5f, 0.25f,
         1000},
        {"above the limits", "     60001", "  3000.000", "    300000", "    200000", 60000, 2000,
         250000, 100000},
        {"garbage", "   abc    ", "  x80.000 ", "    --1.0 ", "  .e5     ", 12000, 110, 51, 10000},
        {"nan and inf", "       nan", "       nan", "       inf", "      -inf", 12000, 110, 51,
         10000},
        {"number then garbage", "    50xyz ", "   7.5abc ", "   1e3    ", "  2.5e4.0 ", 50, 7.5f,
         1000, 25000},
        {"overflowing exponent", "9999999999", "    1e9999", "   1e-9999", "  1e99999 ", 60000,
         2000, 0.25f, 100000},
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
    const HeaderReading r = read_image_header(bytes(record), {3000.0f, NAN, 50.0f});
    EXPECT_FLOAT_EQ(r.header.focal_length, 2000.0f);
    EXPECT_FLOAT_EQ(r.header.aperture_area, 0.25f);
    EXPECT_FLOAT_EQ(r.header.response, 1000.0f);
    EXPECT_FALSE(r.focal_length_read || r.aperture_read || r.response_read);
}

TEST(ImageHeader, NoteLosesTrailingBlanksAndControlCharactersAndStopsAtZero) {
    std::string record =
        hand_record("M42 \a\n  ", "         1", "         1", "         1", "      1000");
    EXPECT_STREQ(read_image_header(bytes(record), SETTINGS_VALUES).header.note, "M42");
    record[3] = '\0';
    EXPECT_STREQ(read_image_header(bytes(record), SETTINGS_VALUES).header.note, "M4");
    // The 78th character of the slice is not part of the note.
    record = hand_record(std::string(78, 'x'), "         1", "         1", "         1", "1000");
    EXPECT_EQ(std::strlen(read_image_header(bytes(record), SETTINGS_VALUES).header.note), 77u);
}

TEST(ImageHeader, TooWideNumbersStayInsideTheRecord) {
    ImageHeader h;
    h.exposure_time = -2147483647 - 1;
    h.focal_length = 3.0e38f;
    h.aperture_area = 3.0e38f;
    h.response = 3.0e38f;
    uint8_t record[IMAGE_RECORD_BYTES + 8];
    std::memset(record, 0x55, sizeof record);
    format_image_header(h, record);
    EXPECT_EQ(record[IMAGE_RECORD_BYTES - 1], 0);
    EXPECT_EQ(record[IMAGE_RECORD_BYTES], 0x55);
}

} // namespace
