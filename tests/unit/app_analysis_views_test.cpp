// The crosshair and zoom passes of the main loop: back to the image display when the view
// ends, and the deferred readouts shown while no key comes.
#include "app/program.h"
#include "display/crosshair_view.h"
#include "display/zoom_view.h"
#include "display_view_support.h"
#include "platform/headless.h"

#include <gtest/gtest.h>

namespace {

using namespace display_test;

class AnalysisViewPass : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        plat_use_fake_clock();
        ASSERT_TRUE(enter_card(5));
        make_known_flux_image();
        data_buffer.data_present = 1;
        render_image();
    }
    void TearDown() override { reset_program_state(); }
    static void skip_without_font() {
        if (!font_8x8().loaded)
            GTEST_SKIP() << "console-data fonts are not installed";
    }
    static std::string legend() { return screen_text(7, 183, 38); }
};

TEST_F(AnalysisViewPass, EscFromTheCrosshairGoesBackToTheDisplayWithItsBlocks) {
    skip_without_font();
    app.app_state = Crosshair;
    crosshair_begin();
    press("\x1b");
    run_main_loop_pass();
    EXPECT_EQ(app.app_state, Display);
    EXPECT_EQ(legend(), "Disp: X-Hrs, H-flip, V-flip, Zoom, Esc");
    EXPECT_EQ(text_row(3), "Contrast");
    EXPECT_EQ(text_row(5), "Range     :255"); // the defaults; no readout left over
    EXPECT_EQ(text_row(7), "Unsmoothed");
    EXPECT_EQ(text_row(8), "Unzoomed");
    EXPECT_EQ(text_row(11), "");
}

TEST_F(AnalysisViewPass, TheHeldBackReadoutsComeWhileTheLoopWaitsForAKey) {
    skip_without_font();
    app.app_state = Crosshair;
    crosshair_begin();
    press("k");
    run_main_loop_pass();
    const uint32_t moved_at = tick_count();
    EXPECT_EQ(text_row(8), "Mag.  :");
    for (int pass = 0; pass < 3 && text_row(8) == "Mag.  :"; ++pass)
        run_main_loop_pass();
    EXPECT_EQ(text_row(8), "Mag.  :99.00");
    EXPECT_GE(tick_count() - moved_at, PHOTOMETRY_DELAY_TICKS);
    EXPECT_LE(tick_count() - moved_at, PHOTOMETRY_DELAY_TICKS + 1);
    EXPECT_EQ(app.app_state, Crosshair);
}

TEST_F(AnalysisViewPass, AScriptedWaitGivesTheHeldBackReadoutsTheirTurn) {
    app.app_state = Crosshair;
    crosshair_begin();
    headless_set_script("text k\nwait 400\ntext \\e\n");
    frontend_install(&headless_front_end);
    for (int pass = 0; pass < 20 && app.app_state == Crosshair; ++pass)
        run_main_loop_pass();
    EXPECT_EQ(app.app_state, Display);
    EXPECT_EQ(app.crosshair_x, 100);
    EXPECT_FALSE(crosshair.photometry_due); // drawn during the wait, before the Esc
}

TEST_F(AnalysisViewPass, EnterInTheZoomSelectionZoomsAndGoesBackToTheDisplay) {
    skip_without_font();
    app.app_state = Zoom;
    ASSERT_EQ(zoom_select_begin(), 1);
    run_main_loop_pass(); // no key: the selection stays
    EXPECT_EQ(app.app_state, Zoom);
    press("\r");
    run_main_loop_pass();
    EXPECT_EQ(app.app_state, Display);
    EXPECT_EQ(data_buffer.zoomed, 1);
    EXPECT_EQ(legend(), "Disp: X-Hrs, H-flip, V-flip, Zoom, Esc");
    EXPECT_EQ(text_row(8), "Zoomed");
}

} // namespace
