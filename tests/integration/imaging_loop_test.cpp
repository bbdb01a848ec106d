// Grab, Display and Focus from the menu against the simulator on a pseudo-terminal, in this
// process: the program's main loop with the headless front end and a key script, checked
// against the frames, the peak and the relay closures the simulator reports.
#include "app/imaging_views.h"
#include "app/program.h"
#include "camera/serial_port.h"
#include "camera_sim_process.h"
#include "core/app.h"
#include "core/camera_options.h"
#include "core/data_buffer.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "display/graphics_mode.h"
#include "display/render.h"
#include "display/screen_geometry.h"
#include "focus/focus_cycle.h"
#include "focus/focus_guiding.h"
#include "in_process_session.h"
#include "platform/frontend.h"
#include "platform/graphics.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "program_run.h"
#include "textui/main_menu.h"
#include "textui/text_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Frame = std::vector<unsigned char>;

class ImagingLoop : public InProcessSession {
  protected:
    // The program on the VGA 256-colour card.
    void start(const std::string& script, const std::vector<std::string>& sim_args) {
        InProcessSession::start(script, 5, sim_args);
    }

    static bool paused() { return app.app_state == Focus && focus.focus_paused != 0; }
    static bool running() { return app.app_state == Focus && focus.focus_paused == 0; }

    std::string relay_log() const { return read_text(sim.dir + "/relays.log"); }
};

uint8_t image_at(int x, int line) { return ImageBuffer[line * IMAGE_WIDTH + x]; }
uint8_t frame_at(const Frame& f, int x, int line) { return f[static_cast<size_t>(line * 192 + x)]; }

TEST_F(ImagingLoop, GrabShowsTheImageThenHAndVFlipItExactly) {
    start("text g\ntext 0.2\\t\nkey Alt-D\ntext y\\r\ntext h\ntext V\ntext \\e\n", {"--seed", "7"});
    run_until([] { return app.app_state == Display; });
    const Frame frame = sim.frame("frames", 1);
    ASSERT_EQ(frame.size(), static_cast<size_t>(IMAGE_PIXELS));
    ASSERT_EQ(std::memcmp(ImageBuffer, frame.data(), IMAGE_PIXELS), 0);
    EXPECT_TRUE(graphics.showing);
    EXPECT_NE(con_row_text(24).find("*** New Data ***"), std::string::npos);

    // A pass reads one key: after "H" the image is mirrored, after "V" turned over as well.
    auto first_line_is = [&](int frame_line) {
        for (int x = 0; x < IMAGE_WIDTH; ++x) {
            if (image_at(x, 0) != frame_at(frame, 191 - x, frame_line)) {
                return false;
            }
        }
        return true;
    };
    run_until([&] { return first_line_is(0); });
    for (int line = 0; line < IMAGE_LINES; ++line) {
        for (int x = 0; x < IMAGE_WIDTH; ++x) {
            ASSERT_EQ(image_at(x, line), frame_at(frame, 191 - x, line)) << x << "," << line;
        }
    }
    run_until([&] { return first_line_is(164); });
    for (int line = 0; line < IMAGE_LINES; ++line) {
        for (int x = 0; x < IMAGE_WIDTH; ++x) {
            ASSERT_EQ(image_at(x, line), frame_at(frame, 191 - x, 164 - line)) << x << "," << line;
        }
    }
    run_until([] { return app.app_state == Menu; });
    EXPECT_FALSE(graphics.showing);
    EXPECT_NE(con_row_text(24).find("*** New Data ***"), std::string::npos);
    EXPECT_NE(con_row_text(24).find("Saved:No"), std::string::npos);
    EXPECT_NE(con_row_text(1).find("Grab"), std::string::npos);
}

TEST_F(ImagingLoop, FocusInFullShowsEachFrameAsTheCameraDeliveredIt) {
    start("text f\ntext 0.05\\t\nkey Alt-U Right\ntext \\r\ntext \\x20\ntext \\x20\ntext \\e\n",
          {"--seed", "8"});
    for (int n = 1; n <= 3; ++n) {
        run_until(paused);
        EXPECT_STREQ(focus.focus_message, FOCUS_PAUSED);
        const Frame frame = sim.frame("frames", n);
        ASSERT_EQ(frame.size(), static_cast<size_t>(IMAGE_PIXELS)) << n;
        ASSERT_EQ(std::memcmp(ImageBuffer, frame.data(), IMAGE_PIXELS), 0) << "frame " << n;
        EXPECT_EQ(data_buffer.data_present, 1);
        // The peak readout is the camera's brightest pixel of this frame.
        uint8_t brightest = 0;
        for (unsigned char v : frame) {
            brightest = std::max<uint8_t>(brightest, v);
        }
        EXPECT_EQ(focus_peak.value, brightest) << n;
        if (n < 3) {
            run_until(running);
        }
    }
    run_until([] { return app.app_state == Menu; });
    EXPECT_EQ(data_buffer.data_present, 1); // a whole frame stays the image
}

TEST_F(ImagingLoop, SpotWindowFollowsTheBrightestStar) {
    // The star drifts fast enough to move the window between frames.
    start("text f\ntext 0.05\\t\nkey Alt-F\ntext s\nkey Alt-U Right\ntext \\r\n"
          "text \\x20\ntext \\x20\ntext \\x20\ntext \\e\n",
          {"--seed", "9", "--drift-x", "6", "--drift-y", "4", "--jitter", "0"});
    std::vector<int> origins;
    for (int n = 1; n <= 4; ++n) {
        run_until(paused);
        // The window is centred on the camera's peak (kept on the sensor), and the downloaded
        // box holds that peak at the same place.
        const int x = focus_peak.x;
        const int y = focus_peak.line;
        EXPECT_EQ(focus.window_pixel, x < 16 ? 0 : x + 17 > 192 ? 159 : x - 16) << n;
        EXPECT_EQ(focus.window_line, y < 13 ? 0 : y + 14 > 165 ? 138 : y - 13) << n;
        const int box_x = x - focus.window_pixel;
        const int box_y = y - focus.window_line;
        uint8_t box_max = 0;
        for (int line = 0; line < 27; ++line) {
            for (int px = 0; px < 33; ++px) {
                box_max = std::max(box_max, image_at(px, line));
            }
        }
        EXPECT_EQ(image_at(box_x, box_y), box_max) << n;
        EXPECT_GE(box_max, focus_peak.value - 40) << n; // the same star, a frame later
        origins.push_back(focus.window_pixel * 1000 + focus.window_line);
        if (n < 4) {
            run_until(running);
        }
    }
    EXPECT_NE(origins.front(), origins.back()) << "the window moved with the star";
    run_until([] { return app.app_state == Menu; });
    EXPECT_EQ(data_buffer.data_present, 0); // a spot is not an image
}

TEST_F(ImagingLoop, TrackArrowsCloseTheRelaysOfTheirDirections) {
    start("text f\ntext 0.05\\t\nkey Alt-U Right\ntext \\r\n"
          "text t\nkey Enter\ntext \\x20\n"
          "key Right\nkey Up\ntext j\ntext \\x20\nkey Down\ntext \\e\n",
          {"--relay-log", "DIR/relays.log"});
    run_until([] { return app.app_state == Focus && focus.focus_state == FocusTrackLocated; });
    EXPECT_EQ(focus.window_lines, 27);
    EXPECT_EQ(focus.window_pixels, 33);
    run_until([] { return app.app_state == Menu; });
    std::istringstream log(relay_log());
    std::string line;
    std::getline(log, line); // the header
    std::vector<std::string> relays;
    while (std::getline(log, line)) {
        std::istringstream fields(line);
        std::string relay;
        double start_s = 0;
        double length_ms = 0;
        fields >> relay >> start_s >> length_ms;
        relays.push_back(relay);
        EXPECT_NEAR(length_ms, 200, 15) << line;
    }
    EXPECT_EQ(relays, (std::vector<std::string>{"X+", "Y+", "X-", "Y-"}));
}

} // namespace
