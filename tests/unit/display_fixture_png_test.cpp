// Renders the test sky for each video kind and option set into PNG files that a person can
// open (display_fixtures/ beside the test program, in the build tree), and checks the
// stars and the sky come out where and as bright as they should.
#include "display/status_blocks.h"
#include "display_sky_fixture.h"
#include "display_test_support.h"
#include "platform/graphics_png.h"
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace display_test;

struct KindCase {
    const char* name;
    int16_t card;
    int16_t color_display;
};

constexpr KindCase KINDS[] = {
    {"vga16", 1, 0},      {"ega_colour", 2, 0},     {"ega_mono", 2, 1}, {"ega_nitevision", 2, 2},
    {"cga_colour", 3, 0}, {"cga_two_colour", 3, 1}, {"hercules", 4, 1}, {"vga256", 5, 0},
};

struct OptionCase {
    const char* name;
    int16_t auto_contrast, smoothing, negative, grey_scale, photo_mode;
    float aspect;
};

constexpr OptionCase OPTIONS[] = {
    {"plain", 0, 0, 0, 0, 0, 1.0f},    {"auto", 1, 0, 0, 0, 0, 1.0f},
    {"smoothed", 1, 1, 0, 0, 0, 1.0f}, {"negative", 1, 0, 1, 0, 0, 1.0f},
    {"grey", 1, 0, 0, 1, 0, 1.0f},     {"photo_1.3", 1, 1, 0, 0, 1, 1.3f},
};

// The screen colour number at the centre of image pixel (x, line).
int pixel_at(int x, int line) {
    const ScreenGeometry& g = screen_geometry;
    return gr_get_pixel(g.image_left + x * g.x_scale, g.image_top + line * g.y_scale);
}

// The colour the top display level shows as (the top-left dot of its cell).
int top_level_colour() {
    const ScreenGeometry& g = screen_geometry;
    switch (g.display_kind) {
    case VideoVga16:
    case VideoEga: return g.top_level >> 2;
    case VideoCga: return settings.Color_display == 0 ? 3 : 1;
    case VideoHercules: return 1;
    default: return g.top_level;
    }
}

class FixturePngTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        std::filesystem::create_directories(output_dir());
    }
    static std::filesystem::path output_dir() {
        return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "display_fixtures";
    }
};

TEST_F(FixturePngTest, SkyWithStarsForEveryKindAndOptionSet) {
    for (const KindCase& kind : KINDS) {
        for (const OptionCase& o : OPTIONS) {
            SCOPED_TRACE(std::string(kind.name) + " " + o.name);
            make_sky_image(ImageBuffer);
            settings.Contrast_background = 20;
            settings.Contrast_range = 120;
            std::strcpy(data_buffer.note, "12/22/2026 21:04:17  Exp 2.50 s");
            view_options = {o.smoothing,  o.auto_contrast, o.negative, o.grey_scale,
                            o.photo_mode, o.aspect,        false};
            ASSERT_TRUE(enter_card(kind.card, kind.color_display));
            app.app_state = Display;
            render_image();
            draw_picture_stamp();
            draw_contrast_status(3, 1);
            draw_smoothing_status(7, 1);
            draw_key_legend(Display);
            const std::string path =
                (output_dir() / (std::string(kind.name) + "_" + o.name + ".png")).string();
            ASSERT_TRUE(gr_write_png(path));
            EXPECT_GT(std::filesystem::file_size(path), 500u);
            if (o.photo_mode != 0) {
                continue; // stretched: the image pixels are not at the image origin
            }
            // The saturated star is at the colour of the top level (black in the negative);
            // the sky in the top-left corner is far below it.
            const int star = pixel_at(60, 40);
            const int sky = pixel_at(2, 2);
            if (o.negative != 0) {
                EXPECT_EQ(star, 0);
                EXPECT_GT(sky, 0);
            } else {
                EXPECT_EQ(star, top_level_colour());
                EXPECT_LT(sky, star);
            }
        }
    }
}

} // namespace

namespace {

TEST_F(FixturePngTest, ScriptedDumpAndTheDumpAtExitWriteTheScreen) {
    const std::filesystem::path dir = output_dir();
    const std::string script_png = (dir / "script_dump.png").string();
    const std::string exit_dump = (dir / "exit_dump.txt").string();
    std::filesystem::remove(script_png);
    std::filesystem::remove(exit_dump + ".png");
    // In text mode the dump is the text screen; no PNG at exit outside graphics.
    ASSERT_TRUE(headless_run_line("dump-png " + script_png));
    EXPECT_TRUE(std::filesystem::exists(script_png));
    setenv("ASTRIVEL_DUMP", exit_dump.c_str(), 1);
    close_graphics_layer();
    EXPECT_FALSE(std::filesystem::exists(exit_dump + ".png"));
    ASSERT_TRUE(enter_card(1));
    close_graphics_layer();
    unsetenv("ASTRIVEL_DUMP");
    EXPECT_TRUE(std::filesystem::exists(exit_dump + ".png"));
    EXPECT_FALSE(screen_geometry.graphics_open);
    EXPECT_FALSE(graphics.showing);
}

} // namespace
