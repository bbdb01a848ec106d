#include "display/zoom_in.h"
#include "display/zoom_view.h"
#include "display_view_support.h"
#include "textui/main_menu.h"
#include "textui/text_screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace display_test;

using Image = std::vector<uint8_t>;

// Every sample differs from its neighbours in both directions, so that a swapped axis, a
// skipped line or a wrong neighbour shows.
Image patterned_image() {
    Image image(IMAGE_PIXELS);
    for (int line = 0; line < IMAGE_LINES; ++line)
        for (int x = 0; x < IMAGE_WIDTH; ++x)
            image[line * IMAGE_WIDTH + x] =
                static_cast<uint8_t>((x * 37 + line * 101 + x * line) & 255);
    return image;
}

// A weighted step: w quarters of b and 4 - w of a, rounded half up.
int quarter_mix(int a, int b, int w) { return (a * (4 - w) + b * w + 2) >> 2; }

// The enlargement straight from its definition, from a separate copy of the image.
Image reference_zoom(const Image& source, int x, int line) {
    int wide[ZOOM_REGION_LINES][IMAGE_WIDTH];
    for (int k = 0; k < ZOOM_REGION_LINES; ++k)
        for (int i = 0; i < IMAGE_WIDTH; ++i) {
            const uint8_t* row = &source[(line + k) * IMAGE_WIDTH + x];
            wide[k][i] = quarter_mix(row[i / 4], row[i / 4 + 1], i % 4);
        }
    Image out(IMAGE_PIXELS);
    for (int l = 0; l < IMAGE_LINES; ++l)
        for (int i = 0; i < IMAGE_WIDTH; ++i)
            out[l * IMAGE_WIDTH + i] = static_cast<uint8_t>(
                l % 4 == 0 ? wide[l / 4][i]
                           : quarter_mix(wide[l / 4][i], wide[l / 4 + 1][i], l % 4));
    return out;
}

TEST(ZoomInTest, InPlaceEnlargementMatchesTheDefinitionForEveryKindOfPosition) {
    struct Case {
        const char* position;
        int x, line;
    };
    const Case cases[] = {
        {"top left", 0, 0},
        {"the first selection", 72, 63},
        {"bottom-right corner: the region is the corner itself", 143, 123},
        {"overlapping the corner by one", 142, 122},
        {"top right", 143, 0},
        {"bottom left", 0, 123},
        {"odd place", 101, 37},
    };
    const Image source = patterned_image();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Image image = source;
        zoom_in_image(image.data(), c.x, c.line);
        EXPECT_EQ(image, reference_zoom(source, c.x, c.line));
    }
    // A corner past the last one is taken as the last one, never read beyond the image.
    Image image = source;
    zoom_in_image(image.data(), 400, 300);
    EXPECT_EQ(image, reference_zoom(source, 143, 123));
}

class ZoomViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        plat_use_fake_clock();
        original = patterned_image();
        std::memcpy(ImageBuffer, original.data(), IMAGE_PIXELS);
        data_buffer.data_present = 1;
        data_buffer.focal_length = 80.0f;
    }
    void TearDown() override { reset_program_state(); }
    Image image() const { return Image(ImageBuffer, ImageBuffer + IMAGE_PIXELS); }
    static void press_keys(const std::string& keys) {
        press(keys);
        while (kbd_queued() > 0)
            zoom_select_poll();
    }
    Image original;
};

TEST_F(ZoomViewTest, EnterZoomsTheSelectionAndZAgainGivesBackTheExactImage) {
    ASSERT_TRUE(enter_card(5));
    identity_contrast();
    ASSERT_EQ(zoom_select_begin(), 1);
    press("\r");
    EXPECT_EQ(zoom_select_poll(), 1);
    EXPECT_EQ(image(), reference_zoom(original, 72, 63));
    EXPECT_EQ(data_buffer.zoomed, 1);
    EXPECT_EQ(data_buffer.modified, 1);
    EXPECT_EQ(data_buffer.focal_length, 320.0f);

    ImageBuffer[0] ^= 0xFF; // whatever is done to the zoomed image
    data_buffer.modified = 0;
    EXPECT_EQ(zoom_select_begin(), 0);
    EXPECT_EQ(image(), original);
    EXPECT_EQ(data_buffer.focal_length, 80.0f);
    EXPECT_EQ(data_buffer.zoomed, 0);
    // The image is shown again.
    for (int x : {0, 5, 100, 191})
        EXPECT_EQ(gr_get_pixel(120 + x, 16 + 40),
                  std::min<int>(original[40 * IMAGE_WIDTH + x], 63));
}

TEST_F(ZoomViewTest, WithoutAZoomBufferEachZoomGoesFurther) {
    zoom_save_buffer = nullptr; // the next reset points it at its buffer again
    ASSERT_TRUE(enter_card(1));
    for (float focal : {320.0f, 1280.0f}) {
        data_buffer.modified = 0;
        ASSERT_EQ(zoom_select_begin(), 1);
        EXPECT_EQ(data_buffer.modified, 1);
        press("\x1b");
        EXPECT_EQ(zoom_select_poll(), 1); // cancelled: the image is as it was
        ASSERT_EQ(zoom_select_begin(), 1);
        const Image before = image();
        press("\r");
        EXPECT_EQ(zoom_select_poll(), 1);
        EXPECT_EQ(image(), reference_zoom(before, 72, 63));
        EXPECT_EQ(data_buffer.focal_length, focal);
        EXPECT_EQ(data_buffer.zoomed, 1);
    }
}

TEST_F(ZoomViewTest, SelectionOutlineIsDrawnByExclusiveOrAndStopsAtTheImageEdges) {
    ASSERT_TRUE(enter_card(1)); // 2 x 2 screen pixels per image pixel, from (250, 8)
    render_image();
    const ScreenCopy shown = copy_screen();
    ASSERT_EQ(zoom_select_begin(), 1);
    // The outline: 98 x 84 screen pixels, each once.
    EXPECT_EQ(differing_pixels(shown), 2 * 98 + 2 * 84 - 4);
    EXPECT_NE(gr_get_pixel(250 + 144, 8 + 126), shown.pixels[(8 + 126) * (gr_max_x() + 1) + 394]);

    struct Move {
        const char* keys;
        int x, line;
    };
    const Move moves[] = {
        {"666666666666", 132, 63},   {"6", 137, 63},   {"kK", 143, 63}, // clamped to 143
        {"2222222222222", 143, 123},                                    // 128 is clamped to 123
        {"iIII", 143, 103},          {"44", 133, 103},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.keys);
        press_keys(m.keys);
        EXPECT_EQ(app.zoom_origin_x, m.x);
        EXPECT_EQ(app.zoom_origin_line, m.line);
        EXPECT_EQ(differing_pixels(shown), 2 * 98 + 2 * 84 - 4);
    }
    kbd_push_extended(SCAN_RIGHT);
    for (int i = 0; i < 12; ++i)
        kbd_push_extended(SCAN_RIGHT); // ten moves, then refused at 143
    kbd_push_extended(SCAN_UP);
    while (kbd_queued() > 0)
        zoom_select_poll();
    EXPECT_EQ(app.zoom_origin_x, 143);
    EXPECT_EQ(app.zoom_origin_line, 102);
    const int right_edge = 250 + 192 * 2 - 1;
    EXPECT_NE(gr_get_pixel(right_edge, 8 + 102 * 2 + 10),
              shown.pixels[(8 + 102 * 2 + 10) * (gr_max_x() + 1) + right_edge]);

    const uint32_t bells = text_screen.bell_count;
    press_keys("x");
    kbd_push_extended(SCAN_F1);
    zoom_select_poll();
    EXPECT_EQ(text_screen.bell_count, bells + 2);
    press("\x1b");
    EXPECT_EQ(zoom_select_poll(), 1);
    EXPECT_EQ(differing_pixels(shown), 0);
    EXPECT_EQ(image(), original);
    EXPECT_EQ(data_buffer.zoomed, 0);
}

TEST_F(ZoomViewTest, DataBufferLineAndSmoothingBlockShowTheZoom) {
    ASSERT_TRUE(enter_card(5));
    init_text_ui();
    auto zoomed_field = [] {
        show_data_buffer_status();
        const std::string screen = con_dump_text();
        const size_t at = screen.find("Zoomed:");
        return at == std::string::npos ? std::string() : screen.substr(at, 10);
    };
    EXPECT_EQ(zoomed_field(), "Zoomed:No ");
    zoom_select_begin();
    press("\r");
    zoom_select_poll();
    EXPECT_EQ(zoomed_field(), "Zoomed:Yes");
    if (font_8x8().loaded) {
        EXPECT_EQ(text_row(8), "Zoomed");
    }
    zoom_select_begin();
    EXPECT_EQ(zoomed_field(), "Zoomed:No ");
    if (font_8x8().loaded) {
        EXPECT_EQ(text_row(8), "Unzoomed");
    }
}

} // namespace
