// The crosshair and zoom views in a whole session against the simulator, in this process:
// a grab, the cross moved onto a star, centroid and background, the readouts checked against
// a computation of their own from the frame the camera sent; then a zoom and its undo.
#include "app/program.h"
#include "camera/serial_port.h"
#include "camera_sim_process.h"
#include "core/app.h"
#include "core/camera_options.h"
#include "core/data_buffer.h"
#include "core/settings.h"
#include "display/crosshair_view.h"
#include "display/graphics_mode.h"
#include "in_process_session.h"
#include "platform/frontend.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "textui/main_menu.h"
#include "textui/text_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Frame = std::vector<unsigned char>;

// With this seed the guide star lies near pixel 87, line 74 and a second star near 145, 57.
constexpr const char* SKY_SEED = "4";

// A 2 s grab shown at once, the crosshair moved onto the guide star (from 95, 82), its
// centroid taken, the background measured 55 pixels to the right and the cross back on the
// star; then onto the second star; then a zoom 5 lines below the first selection, undone.
constexpr const char* SESSION =
    "text g\ntext 2\\t\nkey Alt-D\ntext y\nkey Alt-C\ntext n\nkey Alt-B\ntext 6\\t\ntext 60\\r\n"
    "text x\ntext j\nkey Left Left Left\ntext i\nkey Up Up Up\ntext c\n"
    "text kkkkkkkkkkk\ntext b\ntext jjjjjjjjjjj\nwait 1000\n"
    "text KKKkk\nkey Right Right Right\ntext I\nkey Up Up\nwait 1000\n"
    "text \\e\ntext z2\\r\nwait 1000\ntext z\nwait 1000\ntext \\e\n";

class CrosshairSession : public InProcessSession {
  protected:
    // The session on the VGA 16-colour card.
    void SetUp() override { start(SESSION, 1, {"--seed", SKY_SEED}); }
};

// The measurements straight from their definitions, on the frame itself.
int frame_at(const Frame& f, int x, int line) {
    return f[static_cast<size_t>(std::clamp(line, 0, 164) * 192 + std::clamp(x, 0, 191))];
}

int32_t sum_of_box(const Frame& f, int x, int line, int n) {
    int32_t sum = 0;
    for (int dy = -n / 2; dy <= n / 2; ++dy)
        for (int dx = -n / 2; dx <= n / 2; ++dx)
            sum += frame_at(f, x + dx, line + dy);
    return sum;
}

// The centroid with no background taken: every sample weighs its value. Rounded to the
// nearest pixel.
std::pair<int, int> centroid_of_box(const Frame& f, int x, int line, int n) {
    double w = 0, sx = 0, sy = 0;
    for (int i = -n / 2; i <= n / 2; ++i)
        for (int j = -n / 2; j <= n / 2; ++j) {
            const int v = frame_at(f, x + j, line + i);
            w += v;
            sx += v * j;
            sy += v * i;
        }
    return {x + static_cast<int>(std::lround(sx / w)),
            line + static_cast<int>(std::lround(sy / w))};
}

TEST_F(CrosshairSession, ReadoutsOfAGrabbedStarAndAZoomUndoneExactly) {
    run_until([] { return app.app_state == Display; });
    const Frame frame = sim.frame("frames", 1);
    ASSERT_EQ(frame.size(), static_cast<size_t>(IMAGE_PIXELS));
    const float focal = data_buffer.focal_length;

    // Back on the star with the background taken and the readouts shown again.
    run_until([] {
        return app.app_state == Crosshair && app.crosshair_x == 87 && crosshair.background_x >= 0 &&
               !crosshair.photometry_due;
    });
    EXPECT_EQ(app.crosshair_line, 74);
    // The guide star is the brightest thing near the cross, and the centroid is on it.
    const auto [cx, cy] = centroid_of_box(frame, 87, 74, 5);
    EXPECT_EQ(crosshair.ref_x, cx);
    EXPECT_EQ(crosshair.ref_y, cy);
    EXPECT_LE(std::abs(crosshair.ref_x - 87) + std::abs(crosshair.ref_y - 74), 2);
    EXPECT_EQ(crosshair.background_x, 142);
    const int32_t star = sum_of_box(frame, 87, 74, 5);
    const int32_t sky = sum_of_box(frame, 142, 74, 5);
    EXPECT_EQ(crosshair.star_sum, star);
    EXPECT_EQ(crosshair.background_sum, sky);
    ASSERT_GT(star, sky);
    const double zero_point = data_buffer.exposure_time * data_buffer.response_area;
    EXPECT_NEAR(crosshair.shown.magnitude, 2.5 * std::log10(zero_point / (100.0 * (star - sky))),
                1e-3);

    // On the second star: its separation and angle from the first one's centroid.
    run_until([] { return app.crosshair_x == 145 && !crosshair.photometry_due; });
    EXPECT_EQ(app.crosshair_line, 57);
    const double sx = 0.01375 / (focal * 25.4 * 4.848137e-6);
    const double sy = 0.016 / (focal * 25.4 * 4.848137e-6);
    const double dx = (145 - cx) * sx;
    const double dy = (57 - cy) * sy;
    EXPECT_NEAR(crosshair.shown.separation, std::hypot(dx, dy), 1e-2);
    EXPECT_NEAR(crosshair.shown.angle, std::atan(dy / dx) * 180 / std::numbers::pi + 90, 1e-2);

    // Zoomed: 49 x 42 pixels from (72, 68) fill the image; the undo gives the frame back.
    run_until([] { return app.app_state == Display && data_buffer.zoomed == 1; });
    EXPECT_EQ(data_buffer.focal_length, 4 * focal);
    EXPECT_EQ(ImageBuffer[0], frame_at(frame, 72, 68));
    EXPECT_EQ(ImageBuffer[4 * 41 * 192 + 4 * 48 - 4], frame_at(frame, 72 + 47, 68 + 41));
    run_until([] { return data_buffer.zoomed == 0; });
    EXPECT_EQ(std::memcmp(ImageBuffer, frame.data(), IMAGE_PIXELS), 0);
    EXPECT_EQ(data_buffer.focal_length, focal);
    run_until([] { return app.app_state == Menu; });
    EXPECT_NE(con_row_text(24).find("Zoomed:No"), std::string::npos);
}

} // namespace
