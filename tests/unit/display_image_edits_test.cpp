// The flips, the histogram screen and the Image Parameters form.
#include "core/app.h"
#include "core/data_buffer.h"
#include "core/settings.h"
#include "display/image_edits.h"
#include "display/render.h"
#include "display_test_support.h"
#include "textui_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using display_test::sample;

// Every sample differs from its neighbours along both axes.
uint8_t pattern(int x, int line) { return static_cast<uint8_t>(x * 5 + line * 3 + x * line); }

void fill_pattern() {
    for (int line = 0; line < IMAGE_LINES; ++line) {
        for (int x = 0; x < IMAGE_WIDTH; ++x) {
            sample(x, line) = pattern(x, line);
        }
    }
}

class ImageEdits : public TextUiTest {
  protected:
    void SetUp() override {
        TextUiTest::SetUp();
        fill_pattern();
    }
};

TEST_F(ImageEdits, FlipsMirrorExactlyAndTwiceRestoreTheImage) {
    flip_horizontal();
    EXPECT_EQ(data_buffer.modified, 1);
    for (int line : {0, 82, 164}) {
        for (int x : {0, 1, 95, 96, 191}) {
            EXPECT_EQ(sample(x, line), pattern(191 - x, line)) << x << "," << line;
        }
    }
    flip_horizontal();
    data_buffer.modified = 0;
    flip_vertical();
    EXPECT_EQ(data_buffer.modified, 1);
    for (int line : {0, 1, 81, 82, 83, 164}) {
        for (int x : {0, 100, 191}) {
            EXPECT_EQ(sample(x, line), pattern(x, 164 - line)) << x << "," << line;
        }
    }
    flip_vertical();
    for (int line = 0; line < IMAGE_LINES; ++line) {
        for (int x = 0; x < IMAGE_WIDTH; ++x) {
            ASSERT_EQ(sample(x, line), pattern(x, line)) << x << "," << line;
        }
    }
}

TEST_F(ImageEdits, HistogramScreenListsTheCountsWithTheAverageAndTheOnePercentLevel) {
    display_test::fill_image(0);
    sample(0, 0) = 17;  // level 17: line 1, fourth count
    sample(1, 0) = 239; // the last level listed
    sample(2, 0) = 250; // counted, not listed
    EscapeAndKeepScreen::install();
    image_histogram(1, 0, 0, 0);
    const TextScreen kept = text_screen;
    text_screen = EscapeAndKeepScreen::seen();
    EXPECT_EQ(con_row_text(1), "   0     31677      0      0      0      0      0      0      0"
                               "      0      0   ");
    EXPECT_EQ(cells_text(2, 1, 35), "  10         0      0      0      0");
    EXPECT_EQ(cells_text(2, 57, 63), "      1");
    EXPECT_EQ(cells_text(24, 1, 7), " 230   ");
    EXPECT_EQ(cells_text(24, 71, 77), "      1");
    EXPECT_EQ(cells_text(25, 1, 15), " Average = 0.02");
    EXPECT_EQ(cells_text(25, 25, 38), "1% Level =   0");
    EXPECT_EQ(cells_text(25, 50, 74), " Hit any key to continue ");
    EXPECT_EQ(attr_at(1, 1), cell_attribute(text_colours.dialog_text, text_colours.dialog_back));
    EXPECT_EQ(attr_at(50, 25), cell_attribute(text_colours.screen_text, text_colours.screen_back));
    text_screen = kept;
    // After the key: the main screen.
    EXPECT_EQ(con_row_text(1).substr(0, 8), "   Grab ");
}

TEST_F(ImageEdits, ImageParametersStoreHundredthsAndKeepWhatWasNotTyped) {
    data_buffer.exposure_time = 123;
    data_buffer.focal_length = 110.0f;
    data_buffer.aperture_area = 51.0f;
    data_buffer.response = 12345.75f;
    std::snprintf(data_buffer.note, sizeof data_buffer.note, "Picture taken 03/05/94");
    // The exposure field shows 1.23; typing 2.5 stores 250. The response, offered as 12345,
    // is passed over and keeps its fraction. Enter in the note keeps it.
    type_keys("2.5\t\t\t\t\r");
    image_parameters_dialog();
    EXPECT_EQ(data_buffer.exposure_time, 250);
    EXPECT_FLOAT_EQ(data_buffer.response, 12345.75f);
    EXPECT_FLOAT_EQ(data_buffer.response_area, 12345.75f * 51.0f);
    EXPECT_STREQ(data_buffer.note, "Picture taken 03/05/94");
    EXPECT_EQ(data_buffer.modified, 1);
    EXPECT_EQ(cells_text(24, 3, 22), "Name:No data present");

    // Cancelled, nothing changes.
    data_buffer.modified = 0;
    const DataBuffer before = data_buffer;
    type_keys("9\t7\t\x1b");
    image_parameters_dialog();
    EXPECT_EQ(data_buffer.exposure_time, before.exposure_time);
    EXPECT_FLOAT_EQ(data_buffer.focal_length, before.focal_length);
    EXPECT_EQ(data_buffer.modified, 0);

    // A number typed is kept when Alt+letter leaves its field.
    data_buffer.exposure_time = 250;
    press_alt('E');
    type_keys("3.5");
    press_alt('F');
    type_keys("\r");
    image_parameters_dialog();
    EXPECT_EQ(data_buffer.exposure_time, 350);
}

// Values the program itself writes beyond the fields' ranges (a stacked exposure, a response
// at a high gain, a zoomed focal length) stay as they are unless the user types over them,
// and a form accepted with nothing changed leaves the image as saved as it was.
TEST_F(ImageEdits, ImageParametersKeepTheImagesOwnValuesOutsideTheFieldsRanges) {
    struct Key {
        char alt = 0; // Alt+letter, or the text
        const char* text = "";
    };
    struct Case {
        const char* rule;
        std::vector<Key> keys;
        int32_t exposure_time; // expected
        float focal_length;
        float response;
        const char* note;
    };
    const std::vector<Case> cases = {
        {"Enter alone changes nothing", {{0, "\r"}}, 60100, 2400.0f, 200000.0f, "Stack"},
        {"Tab through every field changes nothing",
         {{0, "\t\t\t\t\r"}},
         60100,
         2400.0f,
         200000.0f,
         "Stack"},
        {"the note edited, the rest kept",
         {{'N', ""}, {0, "Stack of two\r"}},
         60100,
         2400.0f,
         200000.0f,
         "Stack of two"},
        {"the exposure typed, the rest kept", {{0, "300\r"}}, 30000, 2400.0f, 200000.0f, "Stack"},
        {"the response typed over", {{'R', ""}, {0, "50000\r"}}, 60100, 2400.0f, 50000.0f, "Stack"},
        {"the focal length typed beyond its range is limited",
         {{'F', ""}, {0, "2400\r\r"}},
         60100,
         2000.0f,
         200000.0f,
         "Stack"},
    };
    for (const Case& c : cases) {
        data_buffer.exposure_time = 60100;
        data_buffer.focal_length = 2400.0f;
        data_buffer.aperture_area = 12.5f;
        data_buffer.response = 200000.0f;
        data_buffer.response_area = 200000.0f * 12.5f;
        data_buffer.modified = 0;
        std::snprintf(data_buffer.note, sizeof data_buffer.note, "Stack");
        for (const Key& key : c.keys) {
            if (key.alt != 0) {
                press_alt(key.alt);
            }
            type_keys(key.text);
        }
        image_parameters_dialog();
        const bool changed = c.exposure_time != 60100 || c.focal_length != 2400.0f ||
                             c.response != 200000.0f || std::string(c.note) != "Stack";
        EXPECT_EQ(data_buffer.exposure_time, c.exposure_time) << c.rule;
        EXPECT_FLOAT_EQ(data_buffer.focal_length, c.focal_length) << c.rule;
        EXPECT_FLOAT_EQ(data_buffer.aperture_area, 12.5f) << c.rule;
        EXPECT_FLOAT_EQ(data_buffer.response, c.response) << c.rule;
        EXPECT_FLOAT_EQ(data_buffer.response_area, c.response * 12.5f) << c.rule;
        EXPECT_STREQ(data_buffer.note, c.note) << c.rule;
        EXPECT_EQ(data_buffer.modified, changed ? 1 : 0) << c.rule;
    }
}

TEST_F(ImageEdits, ImageParametersFormShowsTheHeaderValues) {
    data_buffer.exposure_time = 250;
    data_buffer.focal_length = 80.0f;
    data_buffer.aperture_area = 12.5f;
    data_buffer.response = 0.0f; // outside the field's range: offered at its minimum
    EscapeAndKeepScreen::install();
    image_parameters_dialog();
    const TextScreen kept = text_screen;
    text_screen = EscapeAndKeepScreen::seen();
    EXPECT_EQ(cells_text(5, 16, 39), "╔═ Image Parameters ════");
    EXPECT_EQ(cells_text(6, 20, 53), "Exposure time (0.01-600.00): 2.50 ");
    EXPECT_EQ(cells_text(7, 18, 53), "Focal length (in) (0.50-2000): 80.00");
    EXPECT_EQ(cells_text(8, 18, 52), "Aperture (in^2) (0.25-250000): 12.5");
    EXPECT_EQ(cells_text(9, 18, 52), "Response factor (1000-100000): 1000");
    EXPECT_EQ(cells_text(11, 18, 23), "Note: ");
    text_screen = kept;
}

} // namespace
