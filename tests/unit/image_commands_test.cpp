/*
 * Drives the image commands as a user would and checks what they leave behind: the pixels in
 * ImageBuffer, the values in data_buffer, the settings, the status lines, the alerts and the files
 * under root_. A test queues its keystrokes first and then calls the command, which reads them
 * while it runs. A lone Enter takes the file the browser offers, so files of an earlier step are
 * removed before a load that must find another one. The commands share global state, so tests put
 * an image in memory with grabbed_image and clear data_buffer between a save and a load, to prove
 * that the values come from the file.
 */
#include "camera/picture_stamp.h"
#include "core/image_allocator.h"
#include "core/settings.h"
#include "imagefile/choose_file.h"
#include "imagefile/image_io.h"
#include "imagefile_fixture.h"
#include "textui/status_messages.h"

#include <cstdio>
#include <cstdlib>

namespace {

using namespace imagefile_test;
namespace fs = std::filesystem;

// Adds to the file fixture a known file filter, an allocator that a test may replace, and short
// ways to look at the image in memory and the status lines.
class ImageCommands : public ImageFileTest {
  protected:
    void SetUp() override {
        ImageFileTest::SetUp();
        std::strcpy(settings.File_filter, "*.*");
    }
    void TearDown() override {
        // Some tests make this hook return null. It is global, so without this line the tests
        // after them would also run without memory for a backup.
        image_allocate = std::malloc;
        ImageFileTest::TearDown();
    }
    // An image in memory with every pixel different from its neighbours, and its values.
    void grabbed_image() {
        // image_file_bytes puts the pixels first and the header after them, so the copy stops at
        // IMAGE_PIXELS. The second argument selects the pixel pattern: the same number gives the
        // same pixels in a file and in memory.
        const std::string bytes = image_file_bytes(sample_header(), 5);
        std::memcpy(ImageBuffer, bytes.data(), IMAGE_PIXELS);
        DataBuffer& d = data_buffer;
        // Everything is cleared first, so the name is empty and the modified and zoomed marks are
        // 0 whatever the test did before.
        d = {};
        d.data_present = d.new_data = 1;
        std::strcpy(d.note, sample_header().note);
        // Exposure times count hundredths of a second: 1234 is 12.34 s.
        d.exposure_time = 1234;
        d.focal_length = 80.0f;
        d.aperture_area = 12.566f;
        d.response = 25000.0f;
    }
    // A copy, not a view, so a test can keep the pixels from before a command and compare them
    // afterwards.
    std::string memory_pixels() const {
        return std::string(reinterpret_cast<const char*>(ImageBuffer), IMAGE_PIXELS);
    }
    std::string status_line(int i) const { return status_messages.entries[i]; }
};

TEST_F(ImageCommands, SavedImageLoadsBackWithItsPixelsAndValues) {
    grabbed_image();
    const std::string pixels = memory_pixels();
    type_keys("M42.IMG\r");
    save_image_command();
    EXPECT_EQ(read_bytes(root_ / "M42.IMG").size(), static_cast<size_t>(IMAGE_FILE_BYTES));
    EXPECT_EQ(status_line(status_messages.count - 1), "Image Save completed OK.");
    EXPECT_STREQ(data_buffer.name, "M42.IMG");
    EXPECT_EQ(data_buffer.new_data, 0);

    // With the pixels and values wiped, the checks below can pass only if the load brings them
    // back. The zoomed mark is set on purpose, to see the load clear it.
    std::memset(ImageBuffer, 0, IMAGE_BLOCK_BYTES);
    data_buffer = {};
    data_buffer.zoomed = 1;
    type_keys("\r");
    load_image_command();
    EXPECT_EQ(memory_pixels(), pixels);
    EXPECT_STREQ(data_buffer.note, sample_header().note);
    EXPECT_EQ(data_buffer.exposure_time, 1234);
    EXPECT_FLOAT_EQ(data_buffer.aperture_area, 12.566f);
    // The product is not a value that was set above: the load derives it from the response and the
    // aperture, 25000 x 12.566 = 314150.
    EXPECT_FLOAT_EQ(data_buffer.response_area, 25000.0f * 12.566f);
    EXPECT_EQ(data_buffer.data_present, 1);
    EXPECT_EQ(data_buffer.zoomed, 0);
    // Exactly the six header lines, whatever was there before.
    ASSERT_EQ(status_messages.count, 6);
    // The numbers are lined up at the right, so the blanks count. The aperture of 12.566 is shown
    // rounded to 12.57, although the value in memory keeps its digits.
    const char* const lines[] = {
        "File info for M42.IMG:",
        "Picture taken 03/05/94 at 07:08:09",
        "Integration time in seconds was:            12.34",
        "Focal length of telescope in inches was:    80.00",
        "Area of aperture in inches was:             12.57",
        "Calibration factor was:                     25000",
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(status_line(i), lines[i]);
    }
    EXPECT_EQ(con_row_text(24).substr(2, 36), "Name:M42.IMG               Saved:Yes");
    EXPECT_TRUE(alerts().empty());
}

// A grab stamps the picture with this computer's zone and a save records it; a load keeps
// the zone of the file, so that saving again elsewhere writes the same; an older file's
// unknown zone stays unknown.
TEST_F(ImageCommands, TheStampsZoneGoesWithTheImageThroughSaveAndLoad) {
    // The zone field lies in the header, which follows the pixels. Ten bytes hold the nine
    // characters of "UTC+09:00" and the zero that ends them.
    const auto zone_tail = [&](const char* name) {
        return read_bytes(root_ / name).substr(IMAGE_PIXELS + HEADER_ZONE_OFFSET, 10);
    };
    {
        // In this notation the sign counts westwards, so JST-9 is nine hours ahead of UTC, or 540
        // minutes. The object lives for this block alone: the picture is stamped and saved in
        // Tokyo's zone and loaded in New York's.
        const HostTimeZone tokyo("JST-9");
        grabbed_image();
        // The stamp must come after grabbed_image, which clears the whole of data_buffer and would
        // wipe the zone again.
        stamp_picture_time(data_buffer, settings.Focal_length, settings.Area);
        data_buffer.data_present = data_buffer.new_data = 1;
        type_keys("TOKYO.IMG\r");
        save_image_command();
    }
    EXPECT_EQ(zone_tail("TOKYO.IMG"), std::string("UTC+09:00") + '\0');
    // New York is behind UTC in winter and summer alike, so a zone taken from the host at the load
    // or the second save could not pass for +09:00.
    const HostTimeZone new_york("EST5EDT,M3.2.0,M11.1.0");
    data_buffer = {};
    type_keys("\r");
    load_image_command();
    ASSERT_STREQ(data_buffer.name, "TOKYO.IMG");
    EXPECT_EQ(data_buffer.stamp_zone_known, 1);
    EXPECT_EQ(data_buffer.stamp_utc_offset_minutes, 540);
    // There is no new stamp before this save: the zone written is the one the load took from the
    // file.
    type_keys("AGAIN.IMG\r");
    save_image_command();
    EXPECT_EQ(zone_tail("AGAIN.IMG"), std::string("UTC+09:00") + '\0');

    // Both files go, so that the Enter below can only choose OLD.IMG.
    fs::remove(root_ / "AGAIN.IMG");
    fs::remove(root_ / "TOKYO.IMG");
    write_bytes(root_ / "OLD.IMG", image_file_bytes(sample_header()));
    type_keys("\r");
    load_image_command();
    ASSERT_STREQ(data_buffer.name, "OLD.IMG");
    EXPECT_EQ(data_buffer.stamp_zone_known, 0);
    type_keys("OLD2.IMG\r");
    save_image_command();
    // An unknown zone is written as ten zero bytes. The zone of the computer that saves is not
    // filled in for it.
    EXPECT_EQ(zone_tail("OLD2.IMG"), std::string(10, '\0'));
}

// Values outside the limits do not make the file unreadable: an exposure of 0 is raised to 1 and
// an aperture of 300000 is lowered to 250000.
TEST_F(ImageCommands, LoadAppliesTheLimitsOfTheHeader) {
    ImageHeader h = sample_header();
    h.exposure_time = 0;
    h.aperture_area = 300000.0f;
    write_bytes(root_ / "LIMITS.IMG", image_file_bytes(h));
    type_keys("\r");
    load_image_command();
    EXPECT_EQ(data_buffer.exposure_time, 1);
    EXPECT_FLOAT_EQ(data_buffer.aperture_area, 250000.0f);
    // The line shows the value after the limit was applied: 1 hundredth is 0.01 s, not the 0.00 of
    // the file.
    EXPECT_EQ(status_line(2), "Integration time in seconds was:             0.01");
}

// What the program makes itself loads back as it was saved: the exposures of added images
// summed, the response times the gain, a zoomed focal length, the least telescope settings.
TEST_F(ImageCommands, AStackedOrHighGainImageLoadsBackWithItsValues) {
    struct Row {
        const char* what;
        int32_t exposure;
        float focal_length, aperture_area, response;
        const char* exposure_line;
        const char* response_line;
    };
    // How the rows come about: 60000 + 60000 hundredths is 120000, shown as 1200.00 s; 50000 x 4
    // is a response of 200000; 2000 inches zoomed give 8000. INT32_MAX hundredths are 21474836.47
    // s. Floats near 1.5e11 lie 16384 apart, and the nearest one is 149999992832, which is why the
    // last line does not read 150000000000.
    const Row rows[] = {
        {"600 s added to itself", 120000, 80.0f, 12.566f, 25000.0f,
         "Integration time in seconds was:          1200.00",
         "Calibration factor was:                     25000"},
        {"response 50000 at gain 4x", 1000, 80.0f, 12.566f, 200000.0f,
         "Integration time in seconds was:            10.00",
         "Calibration factor was:                    200000"},
        {"the largest telescope response at 4x, zoomed 2000 in", 60000, 8000.0f, 250000.0f,
         4000000.0f, "Integration time in seconds was:           600.00",
         "Calibration factor was:                   4000000"},
        {"the least telescope settings", 1, 0.1f, 0.01f, 100.0f,
         "Integration time in seconds was:             0.01",
         "Calibration factor was:                       100"},
        {"a sum of many stacks and a scaled response", INT32_MAX, 110.0f, 51.0f, 1.5e11f,
         "Integration time in seconds was:        21474836.47",
         "Calibration factor was:                 149999992832"},
    };
    for (const Row& row : rows) {
        grabbed_image();
        data_buffer.exposure_time = row.exposure;
        data_buffer.focal_length = row.focal_length;
        data_buffer.aperture_area = row.aperture_area;
        data_buffer.response = row.response;
        // Taken before the save and the load, because the load overwrites data_buffer.
        const DataBuffer saved = data_buffer;
        // A file left by the previous row would bring up the replace question, for which no key is
        // queued.
        fs::remove(root_ / "STACK");
        type_keys("STACK\r");
        save_image_command();
        data_buffer = {};
        type_keys("\r");
        load_image_command();
        EXPECT_EQ(data_buffer.exposure_time, saved.exposure_time) << row.what;
        EXPECT_FLOAT_EQ(data_buffer.focal_length, saved.focal_length) << row.what;
        EXPECT_FLOAT_EQ(data_buffer.aperture_area, saved.aperture_area) << row.what;
        EXPECT_FLOAT_EQ(data_buffer.response, saved.response) << row.what;
        EXPECT_EQ(status_line(2), row.exposure_line) << row.what;
        EXPECT_EQ(status_line(5), row.response_line) << row.what;
    }
    EXPECT_TRUE(alerts().empty());
}

// A load that fails must be all or nothing: neither the pixels nor any value may be half replaced.
TEST_F(ImageCommands, FailedLoadLeavesTheImageAndItsValuesAsTheyWere) {
    grabbed_image();
    const std::string pixels = memory_pixels();
    const DataBuffer before = data_buffer;
    const std::string good = image_file_bytes(sample_header(), 9);
    // One byte short of a whole image file is already too short.
    write_bytes(root_ / "SHORT.IMG", good.substr(0, IMAGE_FILE_BYTES - 1));
    type_keys("\r");
    load_image_command();
    EXPECT_EQ(memory_pixels(), pixels);
    // Comparing the whole structure byte for byte also covers the fields that no test names.
    EXPECT_EQ(std::memcmp(&data_buffer, &before, sizeof before), 0);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0], "The file \".\\SHORT.IMG\" could not be read. Error:No data available");

    // A longer file loads; the bytes after the header are ignored.
    fs::remove(root_ / "SHORT.IMG");
    write_bytes(root_ / "LONG.IMG", good + "trailing bytes");
    type_keys("\r");
    load_image_command();
    // The file was made with pattern 9 and the memory with 5, so equality here shows that the load
    // took place.
    EXPECT_EQ(memory_pixels(), good.substr(0, IMAGE_PIXELS));
    // Alerts add up over the commands of a test. The one counted here is still that of the short
    // file.
    EXPECT_EQ(alerts().size(), 1u);
}

// Every answer but Yes must leave the old file, the name in memory and the unsaved mark alone.
TEST_F(ImageCommands, SavingOverAFileAsksFirst) {
    grabbed_image();
    write_bytes(root_ / "M42.IMG", "old");
    struct Row {
        const char* keys;
        bool replaced;
    };
    // Enter alone keeps the file: the question starts on No.
    const Row rows[] = {{"M42.IMG\rn\r", false},
                        {"M42.IMG\r\x1b", false},
                        {"M42.IMG\r\r", false},
                        {"m42.img\ry\r", true}};
    for (const Row& row : rows) {
        // The name and the mark are set anew for each row, so a change made by one answer cannot
        // hide what the next one does.
        std::strcpy(data_buffer.name, "OLDNAME");
        data_buffer.new_data = 1;
        const int bells = static_cast<int>(text_screen.bell_count);
        type_keys(row.keys);
        save_image_command();
        // The question rings the bell once, whatever the answer.
        EXPECT_EQ(text_screen.bell_count, static_cast<uint32_t>(bells + 1)) << row.keys;
        EXPECT_EQ(read_bytes(root_ / "M42.IMG") == "old", !row.replaced) << row.keys;
        EXPECT_EQ(data_buffer.new_data, row.replaced ? 0 : 1) << row.keys;
        EXPECT_STREQ(data_buffer.name, row.replaced ? "m42.img" : "OLDNAME") << row.keys;
    }
    EXPECT_FALSE(fs::exists(root_ / "m42.img")); // the existing file's name is kept
}

TEST_F(ImageCommands, ABlankNameSavesNothingAndSaysSo) {
    grabbed_image();
    // Enter alone and a name of blanks both count as no name.
    for (const char* keys : {"\r", "   \r"}) {
        data_buffer.name[0] = '\0';
        type_keys(keys);
        save_image_command();
        EXPECT_EQ(status_line(status_messages.count - 1),
                  "No file name was given: the image was not saved.");
        // The image stays marked as unsaved, because nothing reached the disk.
        EXPECT_EQ(data_buffer.new_data, 1);
        EXPECT_TRUE(fs::is_empty(root_)) << keys;
    }
}

TEST_F(ImageCommands, ANameThatIsNoPlainFileNameIsRefused) {
    grabbed_image();
    // The image path is one level below root_, so "../ESCAPE" would land in root_ itself, where
    // the count of entries after the loop would show it.
    fs::create_directories(root_ / "sub");
    std::strcpy(settings.Path, "sub/");
    std::strcpy(data_buffer.name, "OLDNAME");
    for (const char* name : {"../ESCAPE", "A*B", "M?2", "..", ".hidden", "D:M42", "x\\y", "a/b"}) {
        // The alerts are read from these screens. Clearing them leaves exactly one alert to
        // compare for each name.
        KeyWaits::screens().clear();
        type_keys(std::string(name) + "\r");
        save_image_command();
        EXPECT_EQ(alerts(), (std::vector<std::string>{
                                "\"" + std::string(name) +
                                "\" is not a plain file name (no path, no * or ?, no leading dot): "
                                "the image was not saved."}));
        EXPECT_STREQ(data_buffer.name, "OLDNAME") << name;
        EXPECT_EQ(data_buffer.new_data, 1) << name;
    }
    EXPECT_TRUE(fs::is_empty(root_ / "sub"));
    // The single entry is the directory "sub": no name got a file written beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), {}), 1);
    // What DOS and the host allow is kept: blanks, dots inside, a dash.
    type_keys("m42 b-1.st\r");
    save_image_command();
    EXPECT_TRUE(fs::exists(root_ / "sub" / "m42 b-1.st"));
}

TEST_F(ImageCommands, TheReplaceWarningNamesTheFile) {
    grabbed_image();
    write_bytes(root_ / "M42.IMG", "old");
    type_keys("M42.IMG\r");
    save_image_command(); // the wait in the Warning form answers Esc
    ASSERT_EQ(KeyWaits::screens().size(), 1u);
    // The queued keys end with the file name, so the question is the wait that found none, and its
    // screen was kept.
    const std::string& screen = KeyWaits::screens()[0];
    EXPECT_NE(screen.find("═ Warning ═"), std::string::npos);
    EXPECT_NE(screen.find("A file with the name \"M42.IMG\" exists."), std::string::npos);
    EXPECT_NE(screen.find("Replace It: Yes   No"), std::string::npos);
}

TEST_F(ImageCommands, SubtractingADarkFrame) {
    grabbed_image();
    write_bytes(root_ / "SELF.IMG", image_file_bytes(sample_header(), 5));
    type_keys("\r");
    dark_subtract_command();
    // An image less itself comes out as 4 at each pixel, not 0: the subtraction leaves a small
    // pedestal above black.
    EXPECT_EQ(memory_pixels(), std::string(IMAGE_PIXELS, '\x04'));
    EXPECT_EQ(data_buffer.modified, 1);
    EXPECT_EQ(status_line(status_messages.count - 1), "Dark subtraction completed OK.");

    // A dark brighter than the image by 10 gives 0.
    fs::remove(root_ / "SELF.IMG");
    std::string dark = image_file_bytes(sample_header());
    std::memset(ImageBuffer, 50, IMAGE_PIXELS);
    // The dark is 60 (0x3c) against an image of 50. Even with the pedestal, 50 - 60 + 4 = -6 is
    // below zero and is held at 0 instead of wrapping round to a bright pixel.
    std::fill(dark.begin(), dark.begin() + IMAGE_PIXELS, '\x3c');
    write_bytes(root_ / "DARK.IMG", dark);
    type_keys("\r");
    dark_subtract_command();
    EXPECT_EQ(memory_pixels(), std::string(IMAGE_PIXELS, '\0'));
}

TEST_F(ImageCommands, AFailedSubtractionOrAdditionPutsTheImageBack) {
    grabbed_image();
    const std::string pixels = memory_pixels();
    // The file stops after 101 lines of pixels and has no header, so neither command can complete.
    write_bytes(root_ / "CUT.IMG", image_file_bytes(sample_header()).substr(0, 101 * IMAGE_WIDTH));
    type_keys("\r");
    dark_subtract_command();
    // The first Enter takes the file, the second accepts the Image Offset form as it stands.
    type_keys("\r\r");
    add_image_command();
    EXPECT_EQ(memory_pixels(), pixels);
    EXPECT_EQ(data_buffer.modified, 0);
    // An addition sums the exposures, so this also shows that the failed one did not add its
    // share.
    EXPECT_EQ(data_buffer.exposure_time, 1234);
    EXPECT_EQ(alerts(), (std::vector<std::string>{
                            "The file \".\\CUT.IMG\" could not be read and the subtraction could "
                            "not be completed. Error:No data available",
                            "The file \".\\CUT.IMG\" could not be read and the addition could not "
                            "be completed. Error:No data available"}));
}

TEST_F(ImageCommands, AddingAnImageWithAnOffset) {
    struct Row {
        const char* what;
        const char* keys; // the Image Offset form: X, Y, count
        int changed_column_first, changed_column_last;
    };
    // A line has columns 0 to 191. An offset of 191 puts the file's column 0 on 191, and -190 puts
    // its columns 190 and 191 on 0 and 1. The pair -1, -1 stands for no column, as no x of the
    // loop below lies in it.
    const Row rows[] = {
        {"x offset 191 reaches column 191 only", "191\r", 191, 191},
        {"x offset 192 reaches nothing", "192\r", -1, -1},
        {"y offset 165 reaches nothing", "\t165\r", -1, -1},
        {"x offset -190 reaches columns 0 and 1", "-190\r", 0, 1},
    };
    ImageHeader h = sample_header();
    h.exposure_time = 1000;
    std::string file = image_file_bytes(h);
    std::fill(file.begin(), file.begin() + IMAGE_PIXELS, '\x01');
    write_bytes(root_ / "ADD.IMG", file);
    for (const Row& row : rows) {
        grabbed_image();
        std::memset(ImageBuffer, 100, IMAGE_PIXELS);
        data_buffer.exposure_time = 1000;
        type_keys("\r");
        type_keys(row.keys);
        add_image_command();
        // The exposures are summed, 1000 + 1000, even when the offset moves the added image wholly
        // outside the frame.
        EXPECT_EQ(data_buffer.exposure_time, 2000) << row.what;
        for (int x = 0; x < IMAGE_WIDTH; ++x) {
            const bool changed = x >= row.changed_column_first && x <= row.changed_column_last;
            EXPECT_EQ(ImageBuffer[80 * IMAGE_WIDTH + x], changed ? 101 : 100) << row.what << x;
        }
        EXPECT_EQ(data_buffer.modified, 1) << row.what;
    }
    // A count offset of 255 takes every sum below 255 to 0.
    grabbed_image();
    // The file adds 1 to each pixel, so the sums are 201 and 255. Less 255, the first would be -54
    // and is held at 0, and the second is exactly 0.
    std::memset(ImageBuffer, 200, IMAGE_PIXELS / 2);
    std::memset(ImageBuffer + IMAGE_PIXELS / 2, 254, IMAGE_PIXELS / 2);
    type_keys("\r\t\t255\r");
    add_image_command();
    EXPECT_EQ(ImageBuffer[0], 0);
    EXPECT_EQ(ImageBuffer[IMAGE_PIXELS - 1], 0);
    EXPECT_EQ(status_line(status_messages.count - 1), "File add completed OK.");
}

TEST_F(ImageCommands, WithoutMemoryForABackupTheUserDecides) {
    // No backup can be kept, so a failure halfway could not be undone. That is why the command
    // asks before it starts.
    image_allocate = [](size_t) -> void* { return nullptr; };
    grabbed_image();
    const std::string pixels = memory_pixels();
    write_bytes(root_ / "CUT.IMG", std::string(50 * IMAGE_WIDTH, '\0'));
    // Enter on "Cancel": nothing happens.
    type_keys("\r\r");
    dark_subtract_command();
    EXPECT_EQ(memory_pixels(), pixels);
    EXPECT_EQ(data_buffer.data_present, 1);
    // Cancelling is the user's choice and not an error, so no alert follows.
    EXPECT_TRUE(alerts().empty());
    // "Proceed": the file ends before its header, which is read first, so the image is
    // not touched and stays.
    type_keys("\rp\r");
    dark_subtract_command();
    EXPECT_EQ(memory_pixels(), pixels);
    EXPECT_EQ(data_buffer.data_present, 1);
    EXPECT_EQ(alerts().size(), 1u);
}

// A file of the right size whose header is no image header (a FITS file, say) is refused
// by every command that reads image files, and changes nothing.
TEST_F(ImageCommands, AFileThatIsNoImageFileIsRefused) {
    // FITS files are built from blocks of 2880 bytes. This one has a header block, eleven blocks
    // of patterned data and a blank last block.
    std::string fits(2880 * 13, ' ');
    fits.replace(0, 30, "SIMPLE  =                    T");
    for (int i = 2880; i < 2880 * 12; ++i) {
        fits[static_cast<size_t>(i)] = static_cast<char>(i * 13);
    }
    std::string zeros(IMAGE_FILE_BYTES, '\0');
    std::string blank_header = image_file_bytes(sample_header());
    blank_header.replace(IMAGE_PIXELS, IMAGE_RECORD_BYTES, std::string(IMAGE_RECORD_BYTES, ' '));
    std::string cut_text = image_file_bytes(sample_header());
    // The finest case: a single zero byte inside the response text, with the pixels and the rest
    // of the header intact, is enough to refuse the file.
    cut_text[IMAGE_PIXELS + HEADER_RESPONSE_OFFSET + 3] = '\0';
    for (const std::string& bytes : {fits, zeros, blank_header, cut_text}) {
        grabbed_image();
        const std::string pixels = memory_pixels();
        const DataBuffer before = data_buffer;
        // Each round writes over the same file, so one name serves all the expected alerts.
        write_bytes(root_ / "M42.fits", bytes);
        KeyWaits::screens().clear();
        type_keys("\r");
        load_image_command();
        type_keys("\r");
        dark_subtract_command();
        // The offset of 5 would shift the added image, so an addition that went ahead would show
        // in the pixels.
        type_keys("\r5\r");
        add_image_command();
        EXPECT_EQ(memory_pixels(), pixels);
        EXPECT_EQ(std::memcmp(&data_buffer, &before, sizeof before), 0);
        EXPECT_EQ(alerts(),
                  (std::vector<std::string>{
                      "The file \".\\M42.fits\" could not be read. Error:Not an image file",
                      "The file \".\\M42.fits\" could not be read and the subtraction could not "
                      "be completed. Error:Not an image file",
                      "The file \".\\M42.fits\" could not be read and the addition could not be "
                      "completed. Error:Not an image file"}));
    }
}

TEST_F(ImageCommands, TheCautionFormExplainsTheRisk) {
    image_allocate = [](size_t) -> void* { return nullptr; };
    grabbed_image();
    write_bytes(root_ / "DARK.IMG", image_file_bytes(sample_header()));
    const int bells = static_cast<int>(text_screen.bell_count);
    type_keys("\r");
    dark_subtract_command(); // Esc in the Caution form
    ASSERT_EQ(KeyWaits::screens().size(), 1u);
    const std::string& screen = KeyWaits::screens()[0];
    EXPECT_NE(screen.find("═ Caution ═"), std::string::npos);
    EXPECT_NE(screen.find("in the memory will be lost. Is it OK to proceed?"), std::string::npos);
    EXPECT_NE(screen.find("Proceed: Proceed   Cancel"), std::string::npos);
    EXPECT_GT(text_screen.bell_count, static_cast<uint32_t>(bells));
    // Leaving the form with Esc counts as Cancel: the dark frame is there and readable, yet it is
    // not subtracted.
    EXPECT_EQ(data_buffer.modified, 0);
}

TEST_F(ImageCommands, PathAndFilterAreStoredInDosForm) {
    struct Row {
        const char* keys;
        const char* path;
        const char* filter;
    };
    // DOS paths are put in capitals and closed with a backslash, unless they end in one already. A
    // bare drive such as "A:" stays open, since a backslash would turn it into the drive's root.
    // An emptied field falls back to ".\" or "*.*".
    const Row rows[] = {
        {"d:\\data\r", "D:\\DATA\\", "*.*"},
        {"a:\t*.img\r", "A:", "*.IMG"},
        {"\x7f\t\x7f\r", ".\\", "*.*"},
        {"data1221\\\r", "DATA1221\\", "*.*"},
        // Host paths are kept as typed and closed with a slash.
        {"/home/me/Images\r", "/home/me/Images/", "*.*"},
        {"Night/Run1/\r", "Night/Run1/", "*.*"},
        {"../data\r", "../data/", "*.*"},
    };
    for (const Row& row : rows) {
        // Each row starts from the defaults, so a field left untouched has a known value.
        std::strcpy(settings.Path, ".\\");
        std::strcpy(settings.File_filter, "*.*");
        // Del is the extended key 83; the rows mark it with 0x7f.
        for (const char* k = row.keys; *k != '\0'; ++k) {
            if (*k == '\x7f') {
                kbd_push_extended(SCAN_DELETE);
            } else {
                kbd_push(static_cast<uint8_t>(*k), 0);
            }
        }
        path_filter_dialog();
        EXPECT_STREQ(settings.Path, row.path) << row.keys;
        EXPECT_STREQ(settings.File_filter, row.filter) << row.keys;
    }
    // Esc drops what was typed, and the path is still that of the last row.
    type_keys("x:\\\x1b");
    path_filter_dialog();
    EXPECT_STREQ(settings.Path, "../data/");
}

// The image path in the host's form, absolute or relative, with its case: Save, the browser
// and Load use it as typed, and a directory that does not exist is said to be missing.
TEST_F(ImageCommands, HostPathsAreUsedAsTyped) {
    // Two directories that differ only in case: a path changed to small letters on the way would
    // put the image in the second one, which is checked to be empty at the end.
    fs::create_directories(root_ / "Night" / "Run1");
    fs::create_directories(root_ / "night" / "run1"); // another directory on this host
    // The image path holds 32 characters: the absolute path goes through a short link of its
    // own beside /tmp's other files, to the test's directory, which may lie deeper.
    std::string link_dir = "/tmp/astrivel-XXXXXX";
    ASSERT_NE(mkdtemp(link_dir.data()), nullptr);
    // The link points at Night, so an image saved through the absolute path turns up as
    // Night/Test1, apart from the one in Night/Run1.
    fs::create_directory_symlink(root_ / "Night", link_dir + "/n");
    const std::string absolute = link_dir + "/n/";
    // Strictly less leaves room for the closing zero that strcpy writes into settings.Path below.
    ASSERT_LT(absolute.size(), sizeof settings.Path);
    for (const std::string& path : {std::string("Night/Run1/"), absolute}) {
        grabbed_image();
        std::strcpy(settings.Path, path.c_str());
        type_keys("Test1\r");
        save_image_command();
        EXPECT_EQ(status_line(status_messages.count - 1), "Image Save completed OK.") << path;
        data_buffer = {};
        type_keys("\r");
        load_image_command();
        EXPECT_EQ(status_line(0), "File info for Test1:") << path;
        EXPECT_EQ(current_file_path, path + "Test1");
    }
    EXPECT_TRUE(fs::exists(root_ / "Night" / "Run1" / "Test1"));
    EXPECT_TRUE(fs::exists(root_ / "Night" / "Test1"));
    // This removes the link and its directory but does not follow the link, so Night keeps its
    // files.
    fs::remove_all(link_dir);
    EXPECT_TRUE(fs::is_empty(root_ / "night" / "run1"));
    EXPECT_TRUE(alerts().empty());

    // One missing directory in the host's form and one in the DOS form: the message repeats the
    // path as it was set.
    for (const char* missing : {"Nowhere/", "NOWHERE\\"}) {
        KeyWaits::screens().clear();
        std::strcpy(settings.Path, missing);
        type_keys("Test2\r");
        save_image_command();
        type_keys("\r");
        load_image_command();
        const std::string said = "The path \"" + std::string(missing) +
                                 "\" could not be found. Error:No such file or directory";
        // Save and Load give the same message, one alert each.
        EXPECT_EQ(alerts(), (std::vector<std::string>{said, said}));
        EXPECT_STREQ(data_buffer.name, "Test1");
    }
}

TEST_F(ImageCommands, DirectoriesAreNamedAfterTheDateAndMadeCurrent) {
    // The name offered is built from the month and the day, here 12 and 21, so Enter alone makes
    // DATA1221.
    plat_fake_set_date({2025, 12, 21});
    type_keys("\r");
    create_directory_command();
    EXPECT_TRUE(fs::is_directory(root_ / "DATA1221"));
    EXPECT_STREQ(settings.Path, "DATA1221\\");
    EXPECT_EQ(status_line(status_messages.count - 1), "Directory created OK.");

    // The first directory became the current path. Going back to ".\" lets the check below show
    // that answering No leaves the path alone.
    std::strcpy(settings.Path, ".\\");
    // The Tab leads to the question whether to make the directory current, answered with n. As a
    // DOS name, "my data" is put in capitals and its blank becomes an underscore.
    type_keys("my data\tn\r");
    create_directory_command();
    EXPECT_TRUE(fs::is_directory(root_ / "MY_DATA"));
    EXPECT_STREQ(settings.Path, ".\\");

    // A host path is made as typed and becomes the path with a slash.
    type_keys("Night/Run 2\r");
    fs::create_directories(root_ / "Night");
    create_directory_command();
    EXPECT_TRUE(fs::is_directory(root_ / "Night" / "Run 2"));
    EXPECT_STREQ(settings.Path, "Night/Run 2/");
    std::strcpy(settings.Path, ".\\");

    // MY_DATA exists from the step above, so this fails, and the path must not move to a directory
    // that the command did not make.
    type_keys("my data\r");
    create_directory_command();
    EXPECT_EQ(alerts(), (std::vector<std::string>{
                            "The directory \"MY_DATA\" could not be created. Error:File exists"}));
    EXPECT_STREQ(settings.Path, ".\\");
}

} // namespace
