// The Tracking pull-down, its five set-up forms with their conversions, and Move Telescope
// against the simulator's camera in process.
#include "camera/serial_port.h"
#include "core/camera_options.h"
#include "core/config.h"
#include "core/timing.h"
#include "sim_device.h"
#include "textui/forms.h"
#include "textui/status_messages.h"
#include "textui/sub_menu.h"
#include "textui_fixture.h"
#include "tracking/move_telescope.h"
#include "tracking/tracking_menu.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

void press(const std::string& keys) { type_keys(keys); }

// The settings as the configuration file would hold them, for readable comparisons.
std::string config_of(const Settings& s) {
    const Settings kept = settings;
    settings = s;
    std::string text = format_config();
    settings = kept;
    return text;
}
void press_scan(uint8_t scan) { kbd_push_extended(scan); }

using TrackingForms = TextUiTest;

TEST(FormHundredths, NearestAndTruncated) {
    struct Case {
        float value;
        int32_t nearest, truncated;
    };
    const Case cases[] = {{0.7f, 70, 69},   {0.3f, 30, 30},      {0.01f, 1, 0},
                          {9.9f, 990, 989}, {15.0f, 1500, 1500}, {1.0f, 100, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(nearest_hundredths(c.value), c.nearest) << c.value;
        EXPECT_EQ(truncated_hundredths(c.value), c.truncated) << c.value;
    }
}

TEST_F(TrackingForms, PullDownListsItsCommands) {
    use_screen_colours();
    con_clear();
    EscapeAndKeepScreen::install();
    tracking_menu(); // Esc: nothing runs
    text_screen = EscapeAndKeepScreen::seen();
    // "Correction Speeds..." (20 characters) makes the box 23 wide: moved left to end at 79.
    EXPECT_EQ(cells_text(3, 56, 79), "│ Go                   │");
    EXPECT_EQ(cells_text(7, 56, 79), "│ Correction Speeds... │");
    EXPECT_EQ(cells_text(9, 56, 79), "│ Move...              │");
    // Calibrate's hotkey A is its second letter, shown as the label has it, in the hotkey's
    // colour like the M of Move.
    EXPECT_EQ(cells_text(10, 56, 79), "│ Calibrate            │");
    EXPECT_EQ(attr_at(59, 10), attr_at(58, 9));
    EXPECT_NE(attr_at(59, 10), attr_at(58, 10));
    EXPECT_EQ(config_of(settings), config_of(SETTINGS_DEFAULTS));
}

struct FormCase {
    const char* name;
    void (*dialog)();
    const char* keys;
    std::function<void(Settings&)> expect; // the settings the keys should leave
};

TEST_F(TrackingForms, EnterStoresInTheEngineUnits) {
    const FormCase cases[] = {
        {"exposure to the nearest hundredth", exposure_setup_dialog, "0.7\r",
         [](Settings& s) { s.Imaging_time = 70; }},
        {"polarities and hysteresis truncated", relay_setup_dialog, "r\ti\t0.3\t\t\t2.7\r",
         [](Settings& s) {
             s.X_Dir = 1;
             s.Y_Dir = 2;
             s.X_plus_Hyster = 30;
             s.Y_minus_Hyster = 270;
         }},
        {"pixels shown from 1, period limited", pixel_setup_dialog, "s\tl\t1\t192\t164\t5\r\r",
         [](Settings& s) {
             s.Mode = 1;
             s.Box_Size = 0;
             s.X_Min = 0;
             s.X_Max = 191;
             s.Y_Center = 163;
             s.Period = 10;
         }},
        {"speeds truncated, aggressiveness a tenth", correction_speeds_dialog,
         "5\t0.7\t\t\t2\t9.9\r",
         [](Settings& s) {
             s.Aggressiveness = 0.5f;
             s.X_plus_Speed = 69;
             s.Y_minus_Speed = 200;
             s.Max_move = 989;
         }},
        {"control values as shown", tracking_control_dialog, "95\t40\t3\r",
         [](Settings& s) {
             s.Min_move = 95;
             s.Dead_time = 40;
             s.Average_count = 3;
         }},
    };
    for (const FormCase& c : cases) {
        settings = SETTINGS_DEFAULTS;
        kbd_reset();
        press(c.keys);
        c.dialog();
        Settings expected = SETTINGS_DEFAULTS;
        c.expect(expected);
        EXPECT_EQ(config_of(settings), config_of(expected)) << c.name;
        EXPECT_EQ(kbd_queued(), 0) << c.name;
    }
}

TEST_F(TrackingForms, EscLeavesEverySettingAsItWas) {
    void (*const dialogs[])() = {exposure_setup_dialog,   relay_setup_dialog,
                                 pixel_setup_dialog,      correction_speeds_dialog,
                                 tracking_control_dialog, move_telescope_dialog};
    camera_options.dark_subtract = 1;
    for (auto dialog : dialogs) {
        kbd_reset();
        press("7\t");
        press("\x1b");
        dialog();
        EXPECT_EQ(config_of(settings), config_of(SETTINGS_DEFAULTS));
    }
    EXPECT_EQ(camera_options.dark_subtract, 1);
    EXPECT_EQ(move_cycles, 1);
}

TEST_F(TrackingForms, DarkFrameChoiceFollowsTheCameraFlag) {
    camera_options.dark_subtract = 1;
    EscapeAndKeepScreen::install();
    exposure_setup_dialog();
    text_screen = EscapeAndKeepScreen::seen();
    EXPECT_EQ(cells_text(6, 35, 58), "Use dark frame: Yes   No");
    frontend_install(nullptr);
    press("\tn\r");
    exposure_setup_dialog();
    EXPECT_EQ(camera_options.dark_subtract, 0);
}

TEST_F(TrackingForms, AltDigitsJumpToTheRelayRows) {
    press_scan(122); // Alt+3: Y+
    press("2.5\r");
    correction_speeds_dialog();
    EXPECT_EQ(settings.Y_plus_Speed, 250);
    EXPECT_EQ(settings.X_plus_Speed, 100);
    press_scan(123); // Alt+4: Y- hysteresis
    press("1.5\r");
    relay_setup_dialog();
    EXPECT_EQ(settings.Y_minus_Hyster, 150);
}

// Move Telescope against the simulator's camera: the closures it logs.
class MoveTelescope : public TextUiTest {
  protected:
    void SetUp() override {
        TextUiTest::SetUp();
        kv9sim::MountOptions still;
        still.jitter_arcsec = 0;
        sim_device_install(kv9sim::SkyOptions{}, still, 9);
        clear_status_messages();
    }
    void TearDown() override {
        sim_device_uninstall();
        TextUiTest::TearDown();
    }
    static std::string last_message() {
        return status_messages.count == 0 ? "" : status_messages.entries[status_messages.count - 1];
    }
};

// Keeps the screen while the info box is up, and presses Esc at a time.
struct WatchMoves {
    static TextScreen& seen() {
        static TextScreen screen;
        return screen;
    }
    static uint64_t& escape_at() {
        static uint64_t t = 0;
        return t;
    }
    static void pump(uint32_t, bool wanted) {
        if (info_box_is_open()) {
            seen() = text_screen;
        }
        if (escape_at() != 0 && plat_now_us() >= escape_at()) {
            escape_at() = 0;
            kbd_push(KEY_ESC, 1);
        }
        if (wanted) {
            kbd_push(KEY_ENTER, 28); // answers an alert
        }
    }
    static void install(uint64_t escape_us) {
        static FrontEnd front_end;
        front_end.pump = pump;
        escape_at() = escape_us;
        frontend_install(&front_end);
    }
};

TEST_F(MoveTelescope, ThreeCyclesOfHalfASecondOnXPlus) {
    WatchMoves::install(0);
    press("\t0.5\t3\r"); // X+ is the default relay
    move_telescope_dialog();
    sim_device_advance();
    ASSERT_EQ(sim_device.closures.size(), 3u);
    int64_t previous_end = 0;
    for (const kv9sim::RelayClosure& c : sim_device.closures) {
        EXPECT_EQ(c.relay, kv9sim::RELAY_X_PLUS);
        EXPECT_EQ(c.length_us, 500000);
        // The pause before each move: nine ticks counted, the first of them begun.
        EXPECT_GE(c.start_us - previous_end, 8 * 54925);
        previous_end = c.start_us + c.length_us;
    }
    EXPECT_EQ(settings.Move_Time, 50);
    EXPECT_EQ(move_cycles, 3);
    EXPECT_EQ(last_message(), "Move completed OK.");
    text_screen = WatchMoves::seen();
    EXPECT_NE(con_dump_text().find("Activating the X+ relay for 0.50 seconds."), std::string::npos);
    EXPECT_NE(con_dump_text().find("You may not be able to ESC from this."), std::string::npos);
}

TEST_F(MoveTelescope, EscDuringTheSecondMoveStopsTheRest) {
    // The first move ends about 1.1 s in; Esc comes during the second.
    WatchMoves::install(plat_now_us() + 1800000);
    press("y\t1\t3\r"); // Y+, 1 second, 3 times
    move_telescope_dialog();
    sim_device_advance();
    ASSERT_EQ(sim_device.closures.size(), 2u);
    EXPECT_EQ(sim_device.closures[0].relay, kv9sim::RELAY_Y_PLUS);
    EXPECT_EQ(sim_device.closures[0].length_us, 1000000);
    EXPECT_LT(sim_device.closures[1].length_us, 1000000);
    EXPECT_EQ(last_message(), "Move Aborted.");
    EXPECT_EQ(kbd_queued(), 0); // the Esc is taken
}

TEST_F(MoveTelescope, CameraErrorStopsTheMovesAndIsShown) {
    WatchMoves::install(0);
    text_screen.bell_count = 0;
    sim_device.answering = false;
    camera_link.desired_rate = RATE_57600; // no search for the camera at other rates
    press("\t0.2\t2\r");
    move_telescope_dialog();
    EXPECT_TRUE(sim_device.closures.empty());
    EXPECT_FALSE(info_box_is_open());
    EXPECT_EQ(last_message(), ""); // no message: an alert instead
    EXPECT_GE(text_screen.bell_count, 1u);
}

} // namespace
