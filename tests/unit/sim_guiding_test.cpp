// The sky, the mount and the relays together: a simple guider that measures the guide star in
// each frame and pulses the relays holds the star still against a strong drift, while the
// same mount left alone carries it away; a reversed axis makes the same guider run away.
#include "sim/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace kv9sim;

constexpr int64_t MS = 1000;

struct Centroid {
    double x = 0, y = 0;
};

// Background-subtracted centroid in a 33 x 27 box around (cx, cy).
Centroid measure(const std::vector<uint8_t>& f, int cx, int cy) {
    double sum = 0, sx = 0, sy = 0;
    int lowest = 255;
    for (int y = cy - 13; y <= cy + 13; ++y)
        for (int x = cx - 16; x <= cx + 16; ++x)
            lowest = std::min(lowest, int(f[size_t(y * SENSOR_PIXELS + x)]));
    for (int y = cy - 13; y <= cy + 13; ++y)
        for (int x = cx - 16; x <= cx + 16; ++x) {
            double v = f[size_t(y * SENSOR_PIXELS + x)] - lowest - 4;
            if (v > 0)
                sum += v, sx += v * x, sy += v * y;
        }
    return sum > 0 ? Centroid{sx / sum, sy / sum} : Centroid{double(cx), double(cy)};
}

struct Run {
    Camera cam;
    CameraEvents events;
    int64_t t = 0;

    explicit Run(const MountOptions& mount) {
        SkyOptions sky;
        sky.star_count = 1;
        sky.hot_pixel_count = 0;
        cam = make_camera(sky, mount, 21, 9600);
    }
    void set(uint8_t reg, std::vector<uint8_t> v) {
        camera_handle(cam, Request{RequestKind::Set, reg, 0, std::move(v), 0}, t, events);
    }
    std::vector<uint8_t> expose() {
        set(REG_EXPOSURE_TIME, {100, 0});
        set(REG_CONTROL_STATUS, {0xE2, 0x20});
        t += 1200 * MS;
        camera_advance(cam, t, events);
        return cam.frame;
    }
    // Closes the relay that moves the star back by `error` pixels on one axis.
    void correct(double error_px, double arcsec_per_px, int plus, int minus) {
        double seconds =
            std::abs(error_px) * arcsec_per_px / cam.mount.options.guide_rate_arcsec_per_s;
        int hundredths = int(seconds * 100 + 0.5);
        if (hundredths == 0)
            return;
        set(REG_EXPOSURE_TIME, {uint8_t(hundredths), 0});
        set(REG_RELAY, {uint8_t(RELAY_CLOSE | (error_px > 0 ? minus : plus))});
        t += hundredths * 10 * MS + 50 * MS;
        camera_advance(cam, t, events);
    }
};

// Largest distance of the star from where it started over 15 cycles.
double worst_error(const MountOptions& mount, bool guide) {
    Run run(mount);
    const double scale_x = 1.0, scale_y = PIXEL_ASPECT;
    Centroid start =
        measure(run.expose(), int(run.cam.sky.stars[0].x), int(run.cam.sky.stars[0].y));
    double worst = 0;
    for (int cycle = 0; cycle < 15; ++cycle) {
        Centroid c = measure(run.expose(), int(start.x), int(start.y));
        double ex = c.x - start.x, ey = c.y - start.y;
        worst = std::max(worst, std::hypot(ex, ey));
        if (guide) {
            run.correct(ex, scale_x, RELAY_X_PLUS, RELAY_X_MINUS);
            run.correct(ey, scale_y, RELAY_Y_PLUS, RELAY_Y_MINUS);
        }
    }
    return worst;
}

TEST(SimGuiding, RelaysHoldTheStarAgainstTheDriftInTheRightSense) {
    MountOptions mount;
    mount.drift_x_arcsec_per_s = 0.6;
    mount.drift_y_arcsec_per_s = -0.4;
    mount.periodic_error_arcsec = 0;
    mount.jitter_arcsec = 0.1;
    mount.guide_rate_arcsec_per_s = 7.5; // short corrections, each within one byte of time
    EXPECT_LT(worst_error(mount, true), 2.0);
    EXPECT_GT(worst_error(mount, false), 6.0);
    mount.reverse_x = true;
    EXPECT_GT(worst_error(mount, true), 6.0);
}

} // namespace
