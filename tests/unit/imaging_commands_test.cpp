// The Grab, Focus and Display commands with their forms, the image display's keys and the
// graphics screen's top line, against the in-process camera on the fake clock.
#include "app/command_line.h"
#include "app/imaging_commands.h"
#include "app/imaging_views.h"
#include "camera_test_peer.h"
#include "core/app.h"
#include "core/data_buffer.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "core/timing.h"
#include "display/graphics_mode.h"
#include "display/render.h"
#include "display/screen_geometry.h"
#include "display/status_blocks.h"
#include "focus/focus_guiding.h"
#include "imaging_test_support.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/graphics.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "textui/main_menu.h"
#include "textui/text_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Set packets of the control word that start an exposure.
int exposure_starts() {
    int n = 0;
    for (const SentPacket& s : test_camera.sent) {
        // The size test comes first so that bytes 3 and 5 are read just from a packet long enough
        // to have them. Bit 0x20 of byte 5 is what sets a start apart from other packets of the
        // same shape.
        if (s.bytes.size() == 8 && s.bytes[0] == 0x01 && s.bytes[3] == 0x2E &&
            (s.bytes[5] & 0x20) != 0) {
            ++n;
        }
    }
    return n;
}

class ImagingCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        // This picks video card 5 and its graphics mode for the tests. One that needs another card
        // has to set it and call select_graphics_mode() again.
        imaging_test::install_camera_and_screen();
        init_text_ui();
        redraw_main_screen(0);
        test_camera.line_pixels = [](int line, int first, int width) {
            Bytes b;
            for (int x = first; x < first + width; ++x) {
                b.push_back(static_cast<uint8_t>(line + 2 * x));
            }
            return b;
        };
    }
    void TearDown() override { peer_uninstall(); }

    // Runs a command with a key script; the script ends where the command should.
    static void run(void (*command)(), const std::string& script) {
        // The whole script is queued before the command starts, since the command reads its keys
        // while it runs and returns when it is done. The reset afterwards keeps leftover keys out
        // of the next run of the same test.
        headless_set_script(script);
        command();
        kbd_reset();
    }
};

TEST_F(ImagingCommands, GrabStoresSecondsAsTheNearestHundredth) {
    struct Case {
        const char* typed;
        int32_t hundredths;
        bool limited; // then the form takes a second Enter
    };
    // Seconds times 100, rounded: 1.234 gives 123.4 and is stored as 123. 0.004 gives 0.4, which
    // would round to 0, so the form raises it to 1 and wants a further Enter. 600 gives 60000, too
    // large for an int16_t, hence the 32-bit field.
    const Case cases[] = {
        {"1.234", 123, false}, {"600", 60000, false}, {"2.5", 250, false}, {"0.004", 1, true}};
    // Settings carry over from case to case, so each typed time also has to replace the one stored
    // by the case before.
    for (const Case& c : cases) {
        // Skip exposure: only the download runs.
        run(grab_command, std::string("text ") + c.typed + "\\t\nkey Alt-S\ntext y\\r\n" +
                              (c.limited ? "key Enter\n" : ""));
        EXPECT_EQ(settings.Imaging_time, c.hundredths) << c.typed;
    }
    EXPECT_EQ(exposure_starts(), 0);
}

// What counts is whether the value changed, not whether the field was typed in: 100 over 100
// leaves the automatic contrast on, 120 over 100 turns it off. The second run relies on the 1 left
// by the first.
TEST_F(ImagingCommands, EditedContrastSwitchesTheGrabsAutomaticContrastOff) {
    settings.Contrast_background = 100;
    settings.Grab_contrast = 1;
    run(grab_command, "key Alt-B\ntext 100\\t\nkey Alt-S\ntext y\\r\n");
    EXPECT_EQ(settings.Grab_contrast, 1); // the same value typed again
    run(grab_command, "key Alt-B\ntext 120\\t\nkey Alt-S\ntext y\\r\n");
    EXPECT_EQ(settings.Contrast_background, 120);
    EXPECT_EQ(settings.Grab_contrast, 0);
}

TEST_F(ImagingCommands, CancelledFormsStoreNothingAndRunNothing) {
    // Each script alters several fields before its Esc. The one comparison after the three forms
    // covers the whole record, so a failure does not tell which form stored something.
    const Settings before = settings;
    run(grab_command, "text 9\nkey Alt-D\ntext y\nkey Alt-B\ntext 77\\e\n");
    run(focus_command, "text 9\nkey Alt-F\ntext s\nkey Alt-U\ntext m\\e\n");
    run(display_command, "key Alt-S\ntext n\nkey Alt-D\ntext p\\e\n");
    EXPECT_EQ(std::memcmp(&before, &settings, sizeof settings), 0);
    EXPECT_TRUE(test_camera.sent.empty());
    EXPECT_EQ(app.app_state, Menu);
}

TEST_F(ImagingCommands, GrabWithAutoDisplayShowsTheNewImageWithItsBlocks) {
    // 20 hundredths, a 0.2 s exposure.
    settings.Imaging_time = 20;
    run(grab_command, "key Alt-D\ntext y\\r\n");
    EXPECT_EQ(exposure_starts(), 1);
    // One request for each of the 165 image lines, so the full frame was downloaded once.
    EXPECT_EQ(count_line_requests(), 165);
    EXPECT_EQ(data_buffer.data_present, 1);
    EXPECT_EQ(data_buffer.new_data, 1);
    EXPECT_EQ(ImageBuffer[10 * IMAGE_WIDTH + 3], 16);
    EXPECT_EQ(app.app_state, Display);
    EXPECT_TRUE(graphics.showing);
    EXPECT_EQ(settings.Grab_display, 1);
    // The data-buffer line under the graphics screen already says so.
    EXPECT_NE(con_row_text(24).find("*** New Data ***"), std::string::npos);
    // The legend of the display at the foot of the screen.
    int legend_pixels = 0;
    // The eight rows hold 2560 pixels. Asking for more than 100 lit ones proves that text was
    // drawn there without tying the test to its wording.
    for (int y = 183; y < 191; ++y) {
        for (int x = 0; x < 320; ++x) {
            legend_pixels += gr_get_pixel(x, y) != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(legend_pixels, 100);
}

TEST_F(ImagingCommands, EscDuringTheCountdownAbortsWithoutAnErrorBox) {
    settings.Imaging_time = 500;
    // Set to 1 beforehand so that the last check means something: a value of 1 after the abort
    // shows that the old image was not given up.
    data_buffer.data_present = 1;
    test_camera.busy_bits = 0x20;
    // So many busy replies keep the camera exposing for far longer than the test needs, and the
    // Esc is sure to arrive before the exposure is over.
    test_camera.busy_status_replies = 1000000;
    const uint32_t bells = text_screen.bell_count;
    run(grab_command, "key Alt-D\ntext y\\r\nbusy text \\e\n");
    EXPECT_EQ(bells, text_screen.bell_count); // no alert
    EXPECT_EQ(count_line_requests(), 0);
    EXPECT_EQ(app.app_state, Menu);
    EXPECT_FALSE(graphics.showing);
    // The Esc is left for the menu, which ignores it.
    EXPECT_EQ(kbd_queued(), 0);
    EXPECT_EQ(data_buffer.data_present, 1) << "no download began";
}

TEST_F(ImagingCommands, CameraErrorDuringTheGrabIsReportedOnce) {
    test_camera.powered = false;
    data_buffer.data_present = 0;
    // The dump has to come before the Enter, while the box is still on the screen. The script
    // holds a single Enter because a single box is expected.
    run(grab_command,
        "key Alt-D\ntext y\\r\ndump " + screen_dump_path("grab_error") + "\nkey Enter\n");
    const std::string alert = read_screen_dump("grab_error");
    EXPECT_NE(alert.find("The following error occurred in talking to the camera:"),
              std::string::npos)
        << alert;
    EXPECT_NE(alert.find("TIME OUT"), std::string::npos);
    EXPECT_EQ(app.app_state, Menu);
    EXPECT_FALSE(graphics.showing);
    EXPECT_EQ(data_buffer.data_present, 0);
}

// A delay of 3 s is 3 * 18 = 54 ticks. The upper bound of 56 leaves two ticks for the polling to
// notice the end.
TEST_F(ImagingCommands, ExposureDelayBeepsOnItsTicksAndAKeyEndsIt) {
    settings.Grab_delay = 3;
    const uint32_t start = tick_count();
    uint32_t bells = text_screen.bell_count;
    run_exposure_delay();
    // 54, 36, 27, 18, 9 and 0 ticks remaining.
    EXPECT_EQ(text_screen.bell_count - bells, 6u);
    EXPECT_GE(tick_count() - start, 54u);
    EXPECT_LE(tick_count() - start, 56u);

    bells = text_screen.bell_count;
    // The key is queued before the delay starts, yet one beep is still heard: the beep due at the
    // start comes before the key is acted on. A second code left in the queue would reach the next
    // reader as a key of its own.
    kbd_push_extended(SCAN_F1);
    run_exposure_delay();
    EXPECT_EQ(text_screen.bell_count - bells, 1u); // the first beep, right at the start
    EXPECT_EQ(kbd_queued(), 0);                    // the key, both its codes, is taken
}

TEST_F(ImagingCommands, DisplayWithoutAnImageStoresTheSettingsThenSaysSo) {
    data_buffer.data_present = 0;
    // Enter stores the form's choices first and the image is looked for afterwards, so both
    // settings change even though the command ends in a message and the display is not opened.
    run(display_command, "key Alt-S\ntext n\nkey Alt-N\ntext y\\r\ndump " +
                             screen_dump_path("no_data") + "\nkey Enter\n");
    EXPECT_EQ(settings.Smoothing, 0);
    EXPECT_EQ(settings.Negative, 1);
    EXPECT_NE(read_screen_dump("no_data").find("That command could not be completed since it"),
              std::string::npos);
    EXPECT_EQ(app.app_state, Menu);
}

TEST_F(ImagingCommands, DisplayFormHasTheColourChoiceOnlyOnTheSixteenColourVga) {
    data_buffer.data_present = 1;
    // The order matters: card 1 comes last and stays selected, and the run after the loop needs
    // it, because the Alt-C field is missing from the form with card 5.
    for (int16_t card : {5, 1}) {
        settings.Video_card = card;
        select_graphics_mode();
        run(display_command, "dump " + screen_dump_path("display_form") + "\ntext \\e\n");
        const std::string form = read_screen_dump("display_form");
        EXPECT_EQ(form.find("Color select") != std::string::npos, card == 1) << form;
    }
    // Starts from 1 so that the 0 afterwards can only come from the choice made in the form.
    settings.Grey_scale = 1;
    run(display_command, "key Alt-C\ntext c\\r\n");
    EXPECT_EQ(settings.Grey_scale, 0);
    EXPECT_EQ(app.app_state, Display);
    EXPECT_EQ(screen_geometry.display_kind, VideoVga16);
}

TEST_F(ImagingCommands, PhotoModeShowsOnlyTheImage) {
    data_buffer.data_present = 1;
    for (int i = 0; i < IMAGE_PIXELS; ++i) {
        ImageBuffer[i] = static_cast<uint8_t>(i % 251);
    }
    run(display_command, "key Alt-D\ntext p\\r\n");
    EXPECT_EQ(settings.Photo_mode, 1);
    EXPECT_EQ(app.app_state, Display);
    // Centred on the screen from x 62: the stamp, the contrast block and the legend would
    // show left of it.
    for (int y : {0, 3 * 8, 186}) {
        for (int x = 0; x < 62; ++x) {
            ASSERT_EQ(gr_get_pixel(x, y), 0) << x << "," << y;
        }
    }
    // Without this check a screen left entirely black would pass the test.
    EXPECT_NE(gr_get_pixel(160, 100), 0);
}

TEST_F(ImagingCommands, FocusFormEntersFocusModeWaitingForAFrameForQuarterAndTrack) {
    struct Case {
        const char* frame_key;
        int16_t mode;
        int16_t state;
    };
    const Case cases[] = {{"q", FRAME_QUARTER, FocusAwaitingFrame},
                          {"t", FRAME_TRACK, FocusAwaitingFrame},
                          {"s", FRAME_SPOT, FocusRunning},
                          {"1", FRAME_LOW_RES, FocusRunning}};
    for (const Case& c : cases) {
        // The case before left the program in Focus with focus_active at 1. Without the reset the
        // checks below could pass on those leftovers.
        app = APP_DEFAULTS;
        run(focus_command,
            std::string("key Alt-F\ntext ") + c.frame_key + "\nkey Alt-U\ntext m\\r\n");
        EXPECT_EQ(settings.Focus_frame_mode, c.mode) << c.frame_key;
        EXPECT_EQ(focus.focus_state, c.state) << c.frame_key;
        EXPECT_EQ(settings.Focus_delay, UPDATE_MANUAL);
        EXPECT_EQ(app.app_state, Focus);
        EXPECT_EQ(app.focus_active, 1);
        EXPECT_EQ(focus.focus_cycle_step, CycleDrawScreen);
    }
    // Reads the state left by the last case, so "1" has to stay at the end of the table.
    EXPECT_EQ(focus.window_lines, 83); // the low-resolution window
}

class DisplayKeys : public ImagingCommands {
  protected:
    void SetUp() override {
        // The display is opened directly instead of through display_command, so the image, the
        // view options and the program state are set by hand. A failed ASSERT here keeps the test
        // body from running.
        ImagingCommands::SetUp();
        for (int i = 0; i < IMAGE_PIXELS; ++i) {
            ImageBuffer[i] = static_cast<uint8_t>(i % 251);
        }
        data_buffer.data_present = 1;
        set_display_options(VIEW_IMAGE);
        ASSERT_EQ(enter_graphics(), 1);
        app.app_state = Display;
    }
    // Queues one key and polls once. The result is 0 while the display goes on and 1 when it is to
    // be left; an ascii of 0 stands for a key that has just a scan code.
    static int key(uint8_t ascii, uint8_t scan = 0) {
        kbd_push(ascii, scan);
        return poll_display_key();
    }
};

TEST_F(DisplayKeys, FlipsRedrawAndMarkTheImageModified) {
    const uint8_t first = ImageBuffer[0];
    EXPECT_EQ(key('h'), 0);
    EXPECT_EQ(ImageBuffer[191], first);
    EXPECT_EQ(data_buffer.modified, 1);
    EXPECT_EQ(key('V'), 0);
    EXPECT_EQ(ImageBuffer[164 * IMAGE_WIDTH + 191], first);
    EXPECT_EQ(key(KEY_ESC), 1);
}

TEST_F(DisplayKeys, KeysThatDoNotApplyRingTheBell) {
    // Pixel 0 gives away either flip: it would become 191 after H and 31488 % 251 = 113 after V.
    const uint8_t first = ImageBuffer[0];
    struct Case {
        const char* rule;
        int16_t photo;
        uint8_t ascii;
        uint8_t scan;
    };
    const Case cases[] = {
        {"an unknown letter", 0, 'q', 0},
        {"the Up arrow, whose scan code is the letter H", 0, 0, SCAN_UP},
        {"crosshair in photo mode", 1, 'x', 0},
        {"zoom in photo mode", 1, 'Z', 0},
        {"H in photo mode", 1, 'H', 0},
        {"V in photo mode", 1, 'v', 0},
    };
    for (const Case& c : cases) {
        settings.Photo_mode = c.photo;
        const uint32_t bells = text_screen.bell_count;
        EXPECT_EQ(key(c.ascii, c.scan), 0) << c.rule;
        EXPECT_EQ(text_screen.bell_count, bells + 1) << c.rule;
        EXPECT_EQ(ImageBuffer[0], first) << c.rule;
        EXPECT_EQ(app.app_state, Display) << c.rule;
        EXPECT_EQ(kbd_queued(), 0) << c.rule;
    }
    EXPECT_EQ(key(KEY_ESC), 1); // Esc still leaves in photo mode
}

TEST_F(DisplayKeys, CrosshairAndZoomOpenTheirViews) {
    EXPECT_EQ(key('x'), 0);
    EXPECT_EQ(app.app_state, Crosshair);
    const ScreenGeometry& g = screen_geometry;
    // Turns the cross's image coordinates into screen pixels: the image's corner plus the position
    // times the scale on each axis.
    const int cross_x = g.image_left + app.crosshair_x * g.x_scale;
    const int cross_y = g.image_top + app.crosshair_line * g.y_scale;
    EXPECT_EQ(gr_get_pixel(cross_x, cross_y), g.max_colour); // the cross is drawn
    // The key has moved the program to another view, so the state is put back by hand before the
    // next key is polled.
    app.app_state = Display;
    EXPECT_EQ(key('z'), 0); // a selection starts
    EXPECT_EQ(app.app_state, Zoom);
    app.app_state = Display;
    // With zoomed set, the same key takes the other branch: it clears the flag, brings the focal
    // length from 400 down to 100 and opens no selection.
    data_buffer.zoomed = 1;
    data_buffer.focal_length = 400.0f;
    EXPECT_EQ(key('z'), 0); // undone instead: the display goes on
    EXPECT_EQ(app.app_state, Display);
    EXPECT_EQ(data_buffer.zoomed, 0);
    EXPECT_EQ(data_buffer.focal_length, 100.0f);
}

TEST_F(DisplayKeys, StatusLineShowsTheFocusMessageTheStampOrNoImage) {
    // Static, so that top_rows can use it without a capture.
    static uint8_t drawn[8][GR_MAX_WIDTH];
    auto top_rows = [] {
        for (int y = 0; y < 8; ++y) {
            std::memcpy(drawn[y], graphics.pixels[y], GR_MAX_WIDTH);
        }
    };
    // Keeps the rows drawn by draw_status_line(), then draws the expected text on a cleared line
    // and compares the pixels, so no letter shapes are needed here. A misplacement common to both
    // drawings would go unnoticed, which is why the columns are checked separately at the end.
    auto expect_top_line = [&](const char* text) {
        draw_status_line();
        top_rows();
        clear_screen_rect(0, 0, gr_max_x(), 7);
        draw_top_line_text(text);
        for (int y = 0; y < 8; ++y) {
            ASSERT_EQ(std::memcmp(drawn[y], graphics.pixels[y], GR_MAX_WIDTH), 0) << text;
        }
    };
    std::snprintf(data_buffer.note, sizeof data_buffer.note, "Picture taken 03/05/94 at 07:08:09");
    expect_top_line(data_buffer.note);
    // The steps build on each other: the stamp shows while there is an image, the notice replaces
    // it once there is none, and an active focus run's message takes precedence over that notice.
    data_buffer.data_present = 0;
    expect_top_line("No Image is currently loaded.");
    app.focus_active = 1;
    focus.focus_message = FOCUS_TAKING_EXPOSURE;
    expect_top_line(FOCUS_TAKING_EXPOSURE);
    // Right-aligned at x 315 on the 320-pixel screen.
    EXPECT_EQ(gr_text_width(FOCUS_TAKING_EXPOSURE), 21 * 8);
    bool any_left = false;
    // The text is 21 * 8 = 168 pixels wide and ends at 315, so columns 0 to 146 have to be blank.
    for (int x = 0; x < 315 - 21 * 8; ++x) {
        for (int y = 0; y < 8; ++y) {
            any_left = any_left || gr_get_pixel(x, y) != 0;
        }
    }
    EXPECT_FALSE(any_left);
}

TEST(CommandLine, HelpAndVersionEndAtOnceAnythingElseIsRefused) {
    struct Case {
        std::vector<std::string> args;
        bool run;
        int exit_code;
        const char* on_out;
        const char* on_err;
    };
    const Case cases[] = {
        {{}, true, 0, "", ""},
        {{"--help"}, false, 0, "dialout", ""},
        {{"--version"}, false, 0, "astrivel 1.0\n", ""},
        {{"-h"}, false, 0, "dialout", ""},
        // Help and version answer at once, whatever else is on the line; help first.
        {{"--version", "--help"}, false, 0, "Exit status", ""},
        {{"--help", "extra"}, false, 0, "dialout", ""},
        {{"--verbose"},
         false,
         2,
         "",
         "astrivel: unknown option '--verbose'\nTry 'astrivel --help'.\n"},
        {{"extra"},
         false,
         2,
         "",
         "astrivel: unexpected argument 'extra'\nTry 'astrivel --help'.\n"},
        {{"--version=2"}, false, 2, "", "astrivel: option '--version' takes no value\n"},
        {{"-x"}, false, 2, "", "astrivel: unknown option '-x'\n"},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv = {const_cast<char*>("astrivel")};
        for (const std::string& a : c.args) {
            // The pointers lead into the strings of the case table, which outlives the call.
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const CommandLine r =
            read_command_line(static_cast<int>(argv.size()), argv.data(), out, err);
        // Closes the stream after reading it, so each one can be read once. The int keeps EOF
        // distinct from a byte of 0xFF.
        auto text_of = [](std::FILE* f) {
            std::rewind(f);
            std::string s;
            for (int ch; (ch = std::fgetc(f)) != EOF;) {
                s += static_cast<char>(ch);
            }
            std::fclose(f);
            return s;
        };
        const std::string printed = text_of(out);
        const std::string refused = text_of(err);
        EXPECT_EQ(r.run, c.run) << c.args.size();
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_NE(printed.find(c.on_out), std::string::npos) << printed;
        EXPECT_NE(refused.find(c.on_err), std::string::npos) << refused;
        // Searching for an empty text always succeeds, so the find checks above prove nothing for
        // a stream expected to stay silent. These two lines require such a stream to be really
        // empty.
        EXPECT_TRUE(c.on_out[0] != '\0' || printed.empty());
        EXPECT_TRUE(c.on_err[0] != '\0' || refused.empty());
    }
}

} // namespace
