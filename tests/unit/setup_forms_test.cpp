#include "app/features.h"
#include "app/setup_forms.h"
#include "camera/serial_port.h"
#include "camera_test_peer.h"
#include "core/camera_options.h"
#include "core/settings.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "textui/main_menu.h"
#include "textui/status_messages.h"
#include "textui/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void type(const std::string& keys) {
    for (char c : keys) {
        kbd_push(static_cast<uint8_t>(c), 0);
    }
}

TEST(GainLimitedBaseline, LeavesRoomForTheAdcWindow) {
    struct Row {
        int32_t typed;
        int16_t gain, stored;
    };
    const Row rows[] = {{200, 0, 0},   {1, 0, 0},     {200, 1, 128}, {100, 1, 100},
                        {255, 2, 171}, {171, 2, 171}, {200, 3, 192}, {150, 3, 150}};
    for (const Row& row : rows) {
        EXPECT_EQ(gain_limited_baseline(row.typed, row.gain), row.stored)
            << row.typed << " at gain " << row.gain;
    }
}

class SetupForms : public ::testing::Test {
  protected:
    void SetUp() override {
        peer_install();
        init_text_ui();
        redraw_main_screen(1);
    }
    void TearDown() override { peer_uninstall(); }
};

TEST_F(SetupForms, CameraSetupStoresTheOptionsWithTheGainLimitedBaseline) {
    type("e\ty\t200\t4\r");
    camera_setup_dialog();
    EXPECT_EQ(camera_options.antiblooming, 1);
    EXPECT_EQ(camera_options.dark_subtract, 1);
    EXPECT_EQ(camera_options.gain, 3);
    EXPECT_EQ(camera_options.baseline, 192);
    type("d\tn\t99\t1\r");
    camera_setup_dialog();
    EXPECT_EQ(camera_options.antiblooming, 0);
    EXPECT_EQ(camera_options.dark_subtract, 0);
    EXPECT_EQ(camera_options.baseline, 0);
    type("\t\t50\x1b");
    camera_setup_dialog();
    EXPECT_EQ(camera_options.baseline, 0);
}

TEST_F(SetupForms, TelescopeSetupLimitsWhatIsTyped) {
    // The last field's Enter shows the limited value first; a second Enter takes it.
    type("0.05\t300000\t50\r\r");
    telescope_setup_dialog();
    EXPECT_FLOAT_EQ(settings.Focal_length, 0.1f);
    EXPECT_FLOAT_EQ(settings.Area, 250000.0f);
    EXPECT_FLOAT_EQ(settings.Cal_factor, 100.0f);
    settings.Cal_factor = 12345.9f;
    type("\r");
    telescope_setup_dialog();
    EXPECT_FLOAT_EQ(settings.Cal_factor, 12345.0f); // the integer part was shown and kept
}

TEST_F(SetupForms, PcSetupTouchesTheLinkOnlyForWhatChanged) {
    struct Row {
        const char* what;
        const char* keys;
        int opens, rate_commands;
        int16_t com_port, desired, scheme;
    };
    const Row rows[] = {
        {"only the colours", "\t\t\tm\r", 0, 0, 0, 0, 1},
        {"the same rate again", "\ta\t\tc\r", 0, 0, 0, 0, 0},
        {"a fixed rate", "\t1\r", 1, 1, 0, 1, 0},
        {"the same fixed rate again", "\t1\r", 0, 0, 0, 1, 0},
        {"the other port", "2\r", 1, 0, 1, 1, 0},
        {"cancelled", "1\t3\t\tn\x1b", 0, 0, 1, 1, 0},
    };
    for (const Row& row : rows) {
        const int opens = test_camera.opens;
        const int rate_commands = count_packets(0x01, 0x38);
        type(row.keys);
        pc_command();
        EXPECT_EQ(test_camera.opens - opens, row.opens) << row.what;
        EXPECT_EQ(count_packets(0x01, 0x38) - rate_commands, row.rate_commands) << row.what;
        EXPECT_EQ(settings.Com_port, row.com_port) << row.what;
        EXPECT_EQ(settings.Desired_baud_rate, row.desired) << row.what;
        EXPECT_EQ(camera_link.com_port, row.com_port) << row.what;
        EXPECT_EQ(camera_link.desired_rate, row.desired) << row.what;
        EXPECT_EQ(settings.Color_display, row.scheme) << row.what;
    }
    EXPECT_EQ(camera_link.actual_rate, RATE_57600);
}

TEST_F(SetupForms, PcSetupShowsTheNewColourSchemeAtOnce) {
    EXPECT_EQ(con_cell(1, 1).attr, 0x70); // the menu bar in the Color scheme
    type("\t\t\tn\r");
    pc_command();
    EXPECT_EQ(settings.Color_display, 2);
    EXPECT_EQ(con_cell(1, 1).attr, cell_attribute(4, 0)); // NiteVision menu bar
    EXPECT_EQ(con_cell(10, 12).attr, cell_attribute(12, 0));
    EXPECT_EQ(con_row_text(1).substr(3, 4), "Grab");
}

TEST_F(SetupForms, TheCameraScopePullDownRunsWhatItsLettersChoose) {
    type("t50\r");
    camera_scope_command();
    EXPECT_FLOAT_EQ(settings.Focal_length, 50.0f);
    type("c\t\t\t2\r");
    camera_scope_command();
    EXPECT_EQ(camera_options.gain, 1);
    const size_t sent = test_camera.sent.size();
    type("\x1b");
    camera_scope_command();
    EXPECT_EQ(test_camera.sent.size(), sent);
    type("e");
    camera_scope_command();
    EXPECT_GT(test_camera.sent.size(), sent); // the link set-up talks to the camera
    EXPECT_EQ(std::string(status_messages.entries[status_messages.count - 1]),
              "Communicating with camera at 57600 baud.");
}

TEST_F(SetupForms, PcSetupReportsTheNewRate) {
    type("\t2\r");
    pc_command();
    EXPECT_EQ(camera_link.actual_rate, RATE_19200);
    EXPECT_EQ(std::string(status_messages.entries[status_messages.count - 1]),
              "Communicating with camera at 19200 baud.");
}

} // namespace
