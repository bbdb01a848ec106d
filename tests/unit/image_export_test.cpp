#include "imagefile/image_export.h"
#include "imagefile_fixture.h"

#include <gtest/gtest.h>

namespace {

using imagefile_test::image_file_bytes;
using imagefile_test::sample_header;

TEST(PictureStamps, GiveTheDateAndTimeOfTheExposure) {
    struct Row {
        const char* note;
        bool read;
        StampTime t;
    };
    const Row rows[] = {
        {"Picture taken 12/21/25 at 23:59:58", true, {2025, 12, 21, 23, 59, 58}},
        {"Picture taken 03/05/94 at 07:08:09", true, {1994, 3, 5, 7, 8, 9}},
        {"Picture taken 02/29/24 at 00:00:00 M42 in Orion", true, {2024, 2, 29, 0, 0, 0}},
        {"Picture taken 02/29/25 at 00:00:00", false, {}},
        {"Picture taken 13/01/25 at 00:00:00", false, {}},
        {"Picture taken 12/21/25 at 24:00:00", false, {}},
        {"M42 with the 80 mm", false, {}},
        {"", false, {}},
    };
    for (const Row& row : rows) {
        StampTime t;
        ASSERT_EQ(picture_stamp_time(row.note, t), row.read) << row.note;
        if (row.read) {
            EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
                      std::vector<int>({row.t.year, row.t.month, row.t.day, row.t.hour,
                                        row.t.minute, row.t.second}))
                << row.note;
        }
    }
}

TEST(ImageFileParsing, TellsWhyAFileIsNoImageFile) {
    const std::string good = image_file_bytes(sample_header());
    auto with_header_byte = [&](int offset, const std::string& text) {
        std::string bytes = good;
        bytes.replace(static_cast<size_t>(IMAGE_PIXELS + offset), text.size(), text);
        return bytes;
    };
    struct Row {
        std::string bytes;
        const char* why;
    };
    const Row rows[] = {
        {good.substr(0, 1200), "is 1200 bytes long, not 31872"},
        {good + "x", "is 31873 bytes long, not 31872"},
        {with_header_byte(0, "w"), "its header does not start with the byte 118"},
        {with_header_byte(40, "\n"), "its header holds a control character"},
        {with_header_byte(HEADER_EXPOSURE_OFFSET, "       nan"),
         "its header's exposure time is not a number"},
        {with_header_byte(HEADER_RESPONSE_OFFSET, std::string(10, ' ')),
         "its header's response factor is not a number"},
        {with_header_byte(HEADER_RESPONSE_OFFSET, std::string(10, '\0')),
         "its header holds a control character"},
    };
    for (const Row& row : rows) {
        static ImageFileContents image;
        std::string why;
        EXPECT_FALSE(parse_image_file(row.bytes, image, why)) << row.why;
        EXPECT_EQ(why, row.why);
    }
    static ImageFileContents image;
    std::string why;
    ASSERT_TRUE(parse_image_file(good, image, why)) << why;
    EXPECT_EQ(std::memcmp(image.pixels, good.data(), IMAGE_PIXELS), 0);
    EXPECT_EQ(image.header.exposure_time, 1234);
}

TEST(ImageFileParsing, FitsAndPngBytesAreWholeFiles) {
    static ImageFileContents image;
    std::string why;
    ImageHeader h = sample_header();
    // A code page 437 character in the note becomes "?" in the FITS header and the PNG text.
    h.note[3] = static_cast<char>(0xF8);
    ASSERT_TRUE(parse_image_file(image_file_bytes(h), image, why));
    std::string fits, png;
    ASSERT_TRUE(image_fits_bytes(image, fits, why)) << why;
    EXPECT_EQ(fits.size() % 2880, 0u);
    EXPECT_EQ(fits.rfind("SIMPLE  =                    T", 0), 0u);
    EXPECT_NE(fits.find("COMMENT Pic?ure taken 03/05/94 at 07:08:09"), std::string::npos);
    ASSERT_TRUE(image_png_bytes(image, png, why)) << why;
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_NE(png.find("Comment"), std::string::npos);
}

} // namespace
