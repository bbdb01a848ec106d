// The window front end with SDL's dummy video driver (no display needed), or with a real
// one when SDL_VIDEODRIVER names it (under Xvfb, for screenshots).
#include "display/crosshair_view.h"
#include "display/status_blocks.h"
#include "display_sky_fixture.h"
#include "display_test_support.h"
#include "display_view_support.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/picture_scale.h"
#include "platform/sdl_frontend.h"
#include "platform/sdl_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace display_test;

TEST(SdlKeysTest, WindowKeysBecomeBiosCodes) {
    struct Case {
        const char* name;
        SDL_Keycode sym;
        SDL_Scancode code;
        uint16_t mod;
        BiosKey::Kind kind;
        uint8_t ascii, scan;
    };
    const Case cases[] = {
        {"Up", SDLK_UP, SDL_SCANCODE_UP, 0, BiosKey::Key, 0, SCAN_UP},
        {"keypad 4 without Num Lock", SDLK_KP_4, SDL_SCANCODE_KP_4, 0, BiosKey::Key, 0, SCAN_LEFT},
        {"keypad 4 with Num Lock types", SDLK_KP_4, SDL_SCANCODE_KP_4, KMOD_NUM, BiosKey::Text, 0,
         0},
        {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, BiosKey::Key, 27, 1},
        {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, 0, BiosKey::Key, 13, 28},
        {"Shift-Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT, BiosKey::Key, 0, SCAN_SHIFT_TAB},
        {"F1", SDLK_F1, SDL_SCANCODE_F1, 0, BiosKey::Key, 0, SCAN_F1},
        {"F10", SDLK_F10, SDL_SCANCODE_F10, 0, BiosKey::Key, 0, 68},
        {"Alt-X", SDLK_x, SDL_SCANCODE_X, KMOD_LALT, BiosKey::Key, 0, 45},
        {"Alt-F", SDLK_f, SDL_SCANCODE_F, KMOD_RALT, BiosKey::Key, 0, 33},
        {"Ctrl-A", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, BiosKey::Key, 1, 30},
        {"Ctrl-C is Ctrl-Break", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, BiosKey::CtrlBreak, 0, 0},
        {"Ctrl-Pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_RCTRL, BiosKey::CtrlBreak, 0, 0},
        {"a waits for its text", SDLK_a, SDL_SCANCODE_A, 0, BiosKey::Text, 0, 30},
        {"Del", SDLK_DELETE, SDL_SCANCODE_DELETE, 0, BiosKey::Key, 0, SCAN_DELETE},
        {"Shift alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, BiosKey::None, 0, 0},
    };
    for (const Case& c : cases) {
        const BiosKey key = bios_key_from_sdl(c.sym, c.code, c.mod);
        EXPECT_EQ(key.kind, c.kind) << c.name;
        EXPECT_EQ(key.ascii, c.ascii) << c.name;
        EXPECT_EQ(key.scan, c.scan) << c.name;
    }
    EXPECT_EQ(cp437_from_unicode(U'é'), 0x82);
    EXPECT_EQ(cp437_from_unicode(U'q'), 'q');
    EXPECT_EQ(cp437_from_unicode(U'€'), 0);
}

class SdlWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        if (!sdl_front_end.open()) {
            GTEST_SKIP() << "no SDL video driver";
        }
        frontend_install(&sdl_front_end);
    }
    void TearDown() override {
        sdl_front_end.close();
        frontend_install(nullptr);
    }
    static std::filesystem::path output(const char* name) {
        const auto dir =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "display_fixtures";
        std::filesystem::create_directories(dir);
        return dir / name;
    }
    // The colour at the centre of the window.
    static uint32_t centre_colour() {
        ScreenPicture shot;
        EXPECT_TRUE(sdl_read_window(shot));
        return shot.pixels[static_cast<size_t>(shot.height / 2 * shot.width + shot.width / 2)];
    }
};

TEST_F(SdlWindowTest, ShowsTextThenGraphicsAndRedrawsOnlyOnChange) {
    con_set_attribute(0x1F);
    con_clear();
    con_goto(30, 12);
    con_puts("ASTRIVEL in a window");
    con_set_cursor_shape(CURSOR_OFF_BIT | 6, 7);
    frontend_present();
    const uint32_t frames = sdl_frames_drawn();
    frontend_present();
    frontend_present();
    EXPECT_EQ(sdl_frames_drawn(), frames); // nothing changed, nothing drawn
    EXPECT_EQ(centre_colour(), 0x0000AAu); // blue background
    EXPECT_TRUE(sdl_save_window_png(output("window_text.png").string()));

    make_sky_image(ImageBuffer);
    settings.Video_card = 5;
    select_graphics_mode();
    ASSERT_EQ(enter_graphics(), 1);
    view_options.auto_contrast = 1;
    app.app_state = Display;
    render_image();
    draw_key_legend(Display);
    const uint32_t before = sdl_frames_drawn();
    frontend_present();
    EXPECT_EQ(sdl_frames_drawn(), before + 1);
    uint32_t table[256];
    gr_colour_table(table);
    EXPECT_EQ(centre_colour(), table[gr_get_pixel(160, 100)]);
    EXPECT_TRUE(sdl_save_window_png(output("window_image.png").string()));
}

// Without sound the bell flashes the window for a moment; a picture of the window (a key
// script's dump-png at an alert) is the screen itself, not washed out by chance.
TEST_F(SdlWindowTest, APictureOfTheWindowLeavesTheBellsFlashOut) {
    const char* kept = std::getenv("SDL_AUDIODRIVER");
    const std::string kept_driver = kept != nullptr ? kept : "";
    setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1); // no sound: the bell flashes
    con_set_attribute(0x1F);
    con_clear();
    frontend_present();
    frontend_bell();
    EXPECT_EQ(centre_colour(), 0x0000AAu);
    if (kept != nullptr) {
        setenv("SDL_AUDIODRIVER", kept_driver.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
}

// The window after changes drawn one by one (only what changed each time) is the window
// drawn whole: no cell the cursor left, no row of an old picture, stays behind.
TEST_F(SdlWindowTest, WhatIsDrawnOfEachChangeAddsUpToTheWholeScreen) {
    const auto mismatches = [] {
        ScreenPicture shot;
        EXPECT_TRUE(sdl_read_window(shot));
        ScreenPicture picture;
        picture_of_screen(picture, true);
        const PictureScale scale =
            make_picture_scale(shot.width, shot.height, picture.width, picture.height);
        std::vector<uint32_t> whole(shot.pixels.size(), 0);
        const PictureRect area = scale.area;
        scale_picture_rect(scale, picture, area,
                           &whole[static_cast<size_t>(area.y * shot.width + area.x)], shot.width);
        int differ = 0;
        for (size_t i = 0; i < whole.size(); ++i) {
            differ += whole[i] != shot.pixels[i] ? 1 : 0;
        }
        return differ;
    };
    struct Step {
        const char* change;
        void (*make)();
    };
    const Step steps[] = {
        {"a screen of text with the cursor",
         [] {
             con_set_attribute(0x1F);
             con_clear();
             con_goto(30, 12);
             con_puts("ASTRIVEL in a window");
             con_set_cursor_shape(6, 7);
             con_goto(10, 5);
         }},
        {"two cells far apart",
         [] { con_put_cell(70, 20, 'X', 0x4E), con_put_cell(3, 2, '#', 0x70); }},
        {"the cursor moved", [] { con_goto(40, 12); }},
        {"the cursor hidden", [] { con_set_cursor_shape(CURSOR_OFF_BIT | 6, 7); }},
        {"the graphics screen",
         [] {
             make_sky_image(ImageBuffer);
             ASSERT_TRUE(enter_card(1));
             render_image();
         }},
        {"a line over the image", [] { gr_set_colour(14), gr_line(5, 300, 600, 20); }},
        {"a palette entry", [] { gr_set_palette(3, 36); }},
        {"the text screen again", [] { leave_graphics(); }},
    };
    for (const Step& step : steps) {
        step.make();
        frontend_present();
        EXPECT_EQ(mismatches(), 0) << step.change;
    }
}

// Each window pixel shows the picture pixel under its centre, and a rectangle of the
// picture maps to exactly the window pixels that show it: every size of window, larger and
// smaller than the picture, wider and taller than 4:3.
TEST(PictureScale, ARectangleOfThePictureIsTheWindowPixelsThatShowIt) {
    struct Size {
        int width;
        int height;
    };
    const Size windows[] = {{960, 720}, {1200, 700}, {800, 900}, {641, 481}, {300, 200}};
    const Size pictures[] = {{640, 400}, {640, 350}, {720, 348}, {320, 200}};
    const PictureRect rects[] = {{0, 0, 1, 1}, {8, 16, 8, 16}, {100, 30, 250, 7}, {319, 199, 1, 1}};
    for (const Size& w : windows) {
        for (const Size& p : pictures) {
            const PictureScale scale = make_picture_scale(w.width, w.height, p.width, p.height);
            const PictureRect& area = scale.area;
            SCOPED_TRACE(testing::Message() << w.width << "x" << w.height << " showing " << p.width
                                            << "x" << p.height);
            EXPECT_EQ(area.width * 3 / 4 == area.height || area.height * 4 / 3 == area.width, true);
            EXPECT_TRUE(area.width == w.width || area.height == w.height);
            EXPECT_EQ(area.x * 2 + area.width == w.width || area.x * 2 + area.width + 1 == w.width,
                      true);
            for (PictureRect r : rects) {
                r.width = std::min(r.width, p.width - r.x);
                r.height = std::min(r.height, p.height - r.y);
                const PictureRect shown = window_rect_of(scale, r);
                for (int x = 0; x < area.width; ++x) {
                    const int s = scale.source_x[static_cast<size_t>(x)];
                    const bool inside = area.x + x >= shown.x && area.x + x < shown.x + shown.width;
                    ASSERT_EQ(inside, s >= r.x && s < r.x + r.width) << "column " << x;
                    ASSERT_EQ(s,
                              static_cast<int>((2 * x + 1) * int64_t(p.width) / (2 * area.width)));
                }
                for (int y = 0; y < area.height; ++y) {
                    const int s = scale.source_y[static_cast<size_t>(y)];
                    const bool inside =
                        area.y + y >= shown.y && area.y + y < shown.y + shown.height;
                    ASSERT_EQ(inside, s >= r.y && s < r.y + r.height) << "row " << y;
                }
            }
        }
    }
}

// A pump waits out its time-out, also with a key already waiting while the program works
// (a sleep during an exposure with a key typed ahead); a look at the keyboard while the
// program works draws nothing, a pump that waits draws what changed.
TEST_F(SdlWindowTest, PumpsWaitTheirTimeAndOnlyWaitsDraw) {
    const uint64_t start = SDL_GetTicks64();
    frontend_pump(30, true);
    EXPECT_GE(SDL_GetTicks64() - start, 30u);
    EXPECT_EQ(kbd_queued(), 0);

    kbd_push('a', 0x1E);
    const uint64_t typed_ahead = SDL_GetTicks64();
    frontend_pump(30, false);
    EXPECT_GE(SDL_GetTicks64() - typed_ahead, 30u);
    EXPECT_EQ(kbd_queued(), 1);

    frontend_present();
    con_puts("Lines Left: 164");
    const uint32_t frames = sdl_frames_drawn();
    SDL_Delay(static_cast<Uint32>(BUSY_PRESENT_INTERVAL_MS));
    frontend_pump(0, false);
    EXPECT_EQ(sdl_frames_drawn(), frames);
    frontend_pump(1, false);
    EXPECT_EQ(sdl_frames_drawn(), frames + 1);
}

// A "wait" in the window's key script gives the program its turn, as in the headless front
// end: the crosshair's readouts held back while the cross moves are drawn before the next
// line runs, so that a picture taken after the wait shows them.
TEST_F(SdlWindowTest, AScriptedWaitGivesTheProgramItsTurnBeforeTheNextLine) {
    plat_use_fake_clock();
    ASSERT_TRUE(enter_card(5));
    make_known_flux_image();
    data_buffer.data_present = 1;
    render_image();
    app.app_state = Crosshair;
    crosshair_begin();
    const std::filesystem::path script = output("wait_script.keys");
    std::ofstream(script) << "text k\nwait 400\ntext \\e\n";
    sdl_front_end.close();
    setenv("ASTRIVEL_KEYS", script.c_str(), 1);
    const bool opened = sdl_front_end.open();
    unsetenv("ASTRIVEL_KEYS");
    ASSERT_TRUE(opened);
    bool due_at_esc = true;
    for (int pass = 0; pass < 20 && app.app_state == Crosshair; ++pass) {
        due_at_esc = crosshair.photometry_due;
        run_main_loop_pass();
    }
    EXPECT_EQ(app.app_state, Display);
    EXPECT_EQ(app.crosshair_x, 100);
    EXPECT_FALSE(due_at_esc); // drawn during the wait, before the Esc was read
}

} // namespace
