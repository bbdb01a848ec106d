/*
 * Checks the path from the raw bytes of an image file to a finished FITS or PNG file.
 * parse_image_file takes the bytes apart into an ImageFileContents or gives the reason it refuses
 * them, and image_fits_bytes and image_png_bytes build their output from that result, so a test
 * asserts the parse first. The time of the picture travels as text in the header's note; the tests
 * follow it from there, through the shift into UTC, to the DATE-OBS card.
 */
#include "imagefile/image_export.h"
#include "imagefile_fixture.h"

#include <gtest/gtest.h>

namespace {

using imagefile_test::image_file_bytes;
using imagefile_test::sample_header;

// A two-digit year gets its century on reading: 94 gives 1994 and 25 gives 2025. Text after the
// stamp does no harm, but a date or time that does not exist is refused as a whole: 02/29 is read
// for 2024 and not for 2025, and hour 24 is not taken as midnight.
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
    // Overwrites as many bytes as the text has, so the file keeps its length and the length check
    // cannot hide the header fault under test. The header follows the pixels, hence offsets count
    // from IMAGE_PIXELS.
    auto with_header_byte = [&](int offset, const std::string& text) {
        std::string bytes = good;
        bytes.replace(static_cast<size_t>(IMAGE_PIXELS + offset), text.size(), text);
        return bytes;
    };
    struct Row {
        std::string bytes;
        const char* why;
    };
    // Ten blanks and ten zero bytes in the same slice give different reasons: blanks are legal
    // text that holds no number, while zeros are reported as control characters.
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
        // One static object serves all the rows, which keeps the pixel array off the stack; its
        // contents carry over from row to row.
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

// Returns the first 80-character card that starts with the keyword, or an empty string. Stepping
// by whole cards keeps a keyword inside another card's text from matching, but a keyword that is a
// prefix of another matches that one too.
std::string fits_card(const std::string& fits, const std::string& keyword) {
    for (size_t at = 0; at + 80 <= fits.size(); at += 80) {
        if (fits.compare(at, keyword.size(), keyword) == 0) {
            return fits.substr(at, 80);
        }
    }
    return "";
}

// DATE-OBS of a file that records its stamp's zone is the same whatever the zone of the
// computer that exports it; an older file's stamp is read in the exporting computer's zone,
// and the header says so.
TEST(FitsDateObs, FollowsTheZoneTheFileRecordsElseThisComputersAndSaysSo) {
    // UTC is the stamp less the minutes east: 23:59:58 at +540 gives 14:59:58 on the same day, and
    // at -300 it gives 04:59:58 on the next. In December the New York rule stands at five hours
    // west, so it gives that second result when no zone is recorded.
    const struct {
        const char* rule;
        bool zone_known;
        int minutes_east;
        const char* host_zone;
        const char* date_obs;
    } cases[] = {
        {"recorded +09:00, exported in UTC", true, 540, "UTC0", "2025-12-21T14:59:58"},
        {"recorded +09:00, exported in New York", true, 540, "EST5EDT,M3.2.0,M11.1.0",
         "2025-12-21T14:59:58"},
        {"recorded +09:00, exported in Tokyo", true, 540, "JST-9", "2025-12-21T14:59:58"},
        {"recorded -05:00: past midnight", true, -300, "JST-9", "2025-12-22T04:59:58"},
        {"none recorded, exported in UTC", false, 0, "UTC0", "2025-12-21T23:59:58"},
        {"none recorded, exported in New York", false, 0, "EST5EDT,M3.2.0,M11.1.0",
         "2025-12-22T04:59:58"},
        {"none recorded, exported in Tokyo", false, 0, "JST-9", "2025-12-21T14:59:58"},
    };
    for (const auto& c : cases) {
        // Must be set up before the export, since a stamp without a recorded zone is converted by
        // the host's zone.
        const imagefile_test::HostTimeZone zone(c.host_zone);
        static ImageFileContents image;
        ImageHeader h = sample_header();
        std::strcpy(h.note, "Picture taken 12/21/25 at 23:59:58");
        h.stamp_zone_known = c.zone_known;
        h.stamp_utc_offset_minutes = static_cast<int16_t>(c.minutes_east);
        std::string why;
        ASSERT_TRUE(parse_image_file(image_file_bytes(h), image, why)) << why;
        std::string fits;
        ASSERT_TRUE(image_fits_bytes(image, fits, why)) << why;
        const std::string card = fits_card(fits, "DATE-OBS");
        // The 31 characters are the 11 up to the opening quote, 19 of date and time, and the
        // closing quote.
        EXPECT_EQ(card.substr(0, 31), std::string("DATE-OBS= '") + c.date_obs + "'") << c.rule;
        const bool said =
            fits.find("COMMENT DATE-OBS: the image file does not record its picture") !=
            std::string::npos;
        // The comment has to be absent when the zone is known, as well as present when it is not.
        EXPECT_EQ(said, !c.zone_known) << c.rule;
        if (c.zone_known) {
            EXPECT_NE(card.find(utc_offset_text(c.minutes_east)), std::string::npos) << card;
        }
    }
}

// Taking away 540 minutes from 01:30 on March 1 lands on February 29 in a leap year; taking away
// -210 adds three and a half hours and carries 22:00:05 over the year's end to 01:30:05.
TEST(FitsDateObs, AStampTurnsIntoUtcAcrossDaysMonthsAndALeapDay) {
    const struct {
        StampTime local;
        int minutes_east;
        StampTime utc;
    } cases[] = {
        {{2024, 3, 1, 1, 30, 0}, 540, {2024, 2, 29, 16, 30, 0}},
        {{2023, 12, 31, 22, 0, 5}, -210, {2024, 1, 1, 1, 30, 5}},
        {{1994, 3, 5, 7, 8, 9}, 0, {1994, 3, 5, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        const StampTime u = stamp_in_utc(c.local, c.minutes_east);
        EXPECT_EQ(std::vector<int>({u.year, u.month, u.day, u.hour, u.minute, u.second}),
                  std::vector<int>(
                      {c.utc.year, c.utc.month, c.utc.day, c.utc.hour, c.utc.minute, c.utc.second}))
            << c.minutes_east;
    }
}

TEST(ImageFileParsing, FitsAndPngBytesAreWholeFiles) {
    static ImageFileContents image;
    std::string why;
    // Index 3 is the "t" of "Picture", so the exported text reads "Pic?ure".
    ImageHeader h = sample_header();
    // A code page 437 character in the note becomes "?" in the FITS header and the PNG text.
    h.note[3] = static_cast<char>(0xF8);
    ASSERT_TRUE(parse_image_file(image_file_bytes(h), image, why));
    std::string fits, png;
    ASSERT_TRUE(image_fits_bytes(image, fits, why)) << why;
    // FITS files are made of 2880-byte blocks, so a file whose last block is not filled up is
    // incomplete.
    EXPECT_EQ(fits.size() % 2880, 0u);
    EXPECT_EQ(fits.rfind("SIMPLE  =                    T", 0), 0u);
    EXPECT_NE(fits.find("COMMENT Pic?ure taken 03/05/94 at 07:08:09"), std::string::npos);
    ASSERT_TRUE(image_png_bytes(image, png, why)) << why;
    // The PNG signature begins with a byte that is not text, so its letters start at index 1.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_NE(png.find("Comment"), std::string::npos);
}

} // namespace
