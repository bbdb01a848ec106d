// The camera model driven request by request with the time given by the test.
#include "sim/camera.h"
#include "sim/line_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace kv9sim;

constexpr int64_t MS = 1000;

struct SimCamera : ::testing::Test {
    Camera cam = make_camera(SkyOptions{}, MountOptions{}, 5, 9600);
    CameraEvents events;

    std::vector<uint8_t> set(uint8_t reg, std::vector<uint8_t> values, int64_t t) {
        Request r;
        r.kind = RequestKind::Set;
        r.command = reg;
        r.values = std::move(values);
        return camera_handle(cam, r, t, events).bytes;
    }
    std::vector<uint8_t> query(uint8_t reg, uint8_t count, int64_t t) {
        Request r;
        r.kind = RequestKind::Query;
        r.command = reg;
        r.reply_count = count;
        std::vector<uint8_t> reply = camera_handle(cam, r, t, events).bytes;
        // 0x02, count, data, checksum: keep the data.
        return std::vector<uint8_t>(reply.begin() + 2, reply.end() - 1);
    }
    uint8_t status(int64_t t) { return query(REG_CONTROL_STATUS, 1, t).at(0); }
    void expose(uint16_t hundredths, uint8_t low, int64_t t) {
        set(REG_EXPOSURE_TIME, {uint8_t(hundredths & 0xFF), uint8_t(hundredths >> 8)}, t);
        set(REG_CONTROL_STATUS, {uint8_t(low | CONTROL_START_EXPOSURE), 0x20}, t);
    }
    std::vector<uint8_t> line(uint8_t n, int64_t t) {
        Request r;
        r.kind = RequestKind::Line;
        r.line = n;
        return camera_handle(cam, r, t, events).bytes;
    }
};

TEST_F(SimCamera, AnExposureTakesItsTimeThenReadsOut) {
    const uint8_t normal = CONTROL_FULL_FRAME | CONTROL_LIGHT_FRAME | 0x02;
    EXPECT_EQ(set(REG_EXPOSURE_TIME, {0x2C, 0x01}, 0), (std::vector<uint8_t>{0x06}));
    EXPECT_EQ(query(REG_EXPOSURE_TIME, 2, 0), (std::vector<uint8_t>{0x2C, 0x01}));
    set(REG_CONTROL_STATUS, {uint8_t(normal | CONTROL_START_EXPOSURE), 0x20}, 10 * MS);
    EXPECT_EQ(status(11 * MS), STATUS_FULL_FRAME | STATUS_INTEGRATING);
    EXPECT_EQ(status(3009 * MS), STATUS_FULL_FRAME | STATUS_INTEGRATING);
    EXPECT_EQ(status(3011 * MS), STATUS_FULL_FRAME | STATUS_READING_OUT);
    EXPECT_EQ(camera_next_event_us(cam), 3010 * MS + cam.timing.readout_full_us);
    EXPECT_EQ(status(3010 * MS + cam.timing.readout_full_us), STATUS_FULL_FRAME);
    EXPECT_EQ(camera_next_event_us(cam), INT64_MAX);
    ASSERT_EQ(events.pointing.size(), 1u);
    EXPECT_EQ(events.pointing[0].event, "exposure");
}

TEST_F(SimCamera, HalfFrameFillsTheTopLinesAndClearsTheStatusBit) {
    expose(50, CONTROL_LIGHT_FRAME | 0x02, 0);
    EXPECT_EQ(status(1000 * MS) & STATUS_FULL_FRAME, 0);
    int lit_top = 0, lit_bottom = 0;
    for (int i = 0; i < FRAME_BYTES; ++i)
        (i < HALF_FRAME_LINES * SENSOR_PIXELS ? lit_top : lit_bottom) += cam.frame[size_t(i)] > 0;
    EXPECT_EQ(lit_top, HALF_FRAME_LINES * SENSOR_PIXELS); // bias keeps every pixel above 0
    EXPECT_EQ(lit_bottom, 0);
}

TEST_F(SimCamera, ProcessingStepsRunWithTheirStatusBits) {
    const uint8_t normal = CONTROL_FULL_FRAME | CONTROL_LIGHT_FRAME | 0x02;
    // A dark frame, then a light frame with dark subtraction and the low-resolution step.
    expose(100, CONTROL_FULL_FRAME | 0x02, 0);
    status(2000 * MS);
    std::vector<uint8_t> dark = cam.frame;
    EXPECT_EQ(cam.dark, dark);
    expose(100, normal, 2000 * MS);
    status(4000 * MS);
    std::vector<uint8_t> light = cam.frame;

    set(REG_CONTROL_STATUS, {uint8_t(normal | CONTROL_DARK_SUBTRACT_STEP), 0x20}, 4000 * MS);
    EXPECT_EQ(status(4001 * MS), STATUS_FULL_FRAME | STATUS_DARK_SUBTRACT);
    EXPECT_EQ(status(4000 * MS + cam.timing.dark_subtract_us), STATUS_FULL_FRAME);
    for (int i : {0, 1000, 20000, FRAME_BYTES - 1})
        EXPECT_EQ(cam.frame[size_t(i)], std::max(0, light[size_t(i)] - dark[size_t(i)])) << i;
    std::vector<uint8_t> subtracted = cam.frame;

    set(REG_CONTROL_STATUS, {uint8_t(normal | CONTROL_LOW_RES_STEP), 0x20}, 5000 * MS);
    EXPECT_EQ(status(5001 * MS), STATUS_FULL_FRAME | STATUS_LOW_RES);
    status(6000 * MS);
    auto px = [&](const std::vector<uint8_t>& f, int x, int y) {
        return int(f[size_t(y * SENSOR_PIXELS + x)]);
    };
    EXPECT_EQ(px(cam.frame, 10, 20), (px(subtracted, 20, 40) + px(subtracted, 21, 40) +
                                      px(subtracted, 20, 41) + px(subtracted, 21, 41) + 2) /
                                         4);
    // The last low-resolution line has only sensor line 164 to bin.
    EXPECT_EQ(px(cam.frame, 95, 82), (px(subtracted, 190, 164) + px(subtracted, 191, 164) + 1) / 2);
    EXPECT_EQ(px(cam.frame, 96, 0), 0);
    EXPECT_EQ(px(cam.frame, 0, 83), 0);
}

TEST_F(SimCamera, LinesFollowTheReadoutWindowAndEachNewFrameIsDeliveredOnce) {
    for (int i = 0; i < FRAME_BYTES; ++i)
        cam.frame[size_t(i)] = uint8_t(i * 37);
    ++cam.frame_version;
    set(REG_WINDOW_FIRST, {180}, 0);
    set(REG_WINDOW_WIDTH, {33}, 0);
    std::vector<uint8_t> px = camera_line_pixels(cam, 3);
    ASSERT_EQ(px.size(), 33u);
    EXPECT_EQ(px[0], cam.frame[3 * 192 + 180]);
    EXPECT_EQ(px[11], cam.frame[3 * 192 + 191]);
    EXPECT_EQ(px[12], 0); // past the sensor's last pixel
    EXPECT_EQ(camera_line_pixels(cam, 165), std::vector<uint8_t>(33, 0));

    std::vector<uint8_t> reply = line(3, 0);
    std::vector<uint8_t> data = encode_line(px.data(), 33);
    EXPECT_EQ(reply, line_reply(3, data));
    line(4, 0);
    ASSERT_EQ(events.delivered_frames.size(), 1u);
    const std::vector<uint8_t>& file = events.delivered_frames[0];
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 3 * 192, file.begin() + 3 * 192 + 33), px);
    EXPECT_EQ(file[3 * 192 + 33], 0);
    set(REG_WINDOW_WIDTH, {192}, 0);
    line(0, 0);
    EXPECT_EQ(events.delivered_frames.size(), 2u);
}

TEST_F(SimCamera, PeakSearchFindsTheFirstBrightestPixel) {
    cam.frame.assign(FRAME_BYTES, 10);
    cam.frame[50 * 192 + 70] = 200;
    cam.frame[90 * 192 + 20] = 200;
    set(REG_PEAK_CONTROL, {PEAK_START_SEARCH}, 0);
    EXPECT_EQ(query(REG_PEAK_CONTROL, 1, 1 * MS), (std::vector<uint8_t>{PEAK_START_SEARCH}));
    EXPECT_EQ(query(REG_PEAK_CONTROL, 1, cam.timing.peak_search_us), (std::vector<uint8_t>{0}));
    EXPECT_EQ(query(REG_PEAK_RESULT, 3, cam.timing.peak_search_us),
              (std::vector<uint8_t>{200, 70, 50}));
}

TEST_F(SimCamera, RelayPulseMovesTheMountForItsTimeAndIsLogged) {
    Pointing before = mount_pointing(cam.mount, 1000 * MS);
    set(REG_EXPOSURE_TIME, {50, 0}, 0);
    set(REG_RELAY, {0x40 | RELAY_CLOSE | RELAY_Y_MINUS}, 1000 * MS);
    EXPECT_EQ(query(REG_RELAY, 1, 1200 * MS).at(0) & RELAY_CLOSE, RELAY_CLOSE);
    EXPECT_EQ(query(REG_RELAY, 1, 1500 * MS).at(0) & RELAY_CLOSE, 0);
    ASSERT_EQ(events.closures.size(), 1u);
    EXPECT_EQ(events.closures[0].relay, RELAY_Y_MINUS);
    EXPECT_EQ(events.closures[0].start_us, 1000 * MS);
    EXPECT_EQ(events.closures[0].length_us, 500 * MS);
    // Half a second at the guide rate, on top of what the mount does by itself.
    Mount free_running = make_mount(MountOptions{}, 5);
    double moved = mount_pointing(cam.mount, 2000 * MS).y_arcsec -
                   mount_pointing(free_running, 2000 * MS).y_arcsec;
    EXPECT_NEAR(moved, -0.5 * MountOptions{}.guide_rate_arcsec_per_s, 1e-9);
    EXPECT_EQ(mount_pointing(cam.mount, 1000 * MS).y_arcsec, before.y_arcsec);
}

TEST_F(SimCamera, CancelOpensTheRelayAndStopsTheAlarm) {
    set(REG_EXPOSURE_TIME, {200, 0}, 0);
    set(REG_RELAY, {RELAY_CLOSE | RELAY_X_PLUS}, 0);
    set(REG_PEAK_CONTROL, {PEAK_CANCEL}, 300 * MS);
    EXPECT_EQ(query(REG_PEAK_CONTROL, 1, 300 * MS), (std::vector<uint8_t>{0}));
    EXPECT_EQ(query(REG_RELAY, 1, 300 * MS).at(0) & RELAY_CLOSE, 0);
    ASSERT_EQ(events.closures.size(), 1u);
    EXPECT_EQ(events.closures[0].length_us, 300 * MS);

    set(REG_PEAK_CONTROL, {PEAK_LOST_STAR_SIGNAL}, 1000 * MS);
    EXPECT_EQ(query(REG_PEAK_CONTROL, 1, 1500 * MS), (std::vector<uint8_t>{PEAK_LOST_STAR_SIGNAL}));
    EXPECT_EQ(query(REG_PEAK_CONTROL, 1, 3000 * MS), (std::vector<uint8_t>{0}));
    ASSERT_EQ(events.closures.size(), 2u);
    EXPECT_EQ(events.closures[1].relay, LOST_STAR_SIGNAL);
    EXPECT_EQ(events.closures[1].length_us, 2000 * MS);
}

TEST_F(SimCamera, RegistersReadBackAndTheRateSwitchIsAnnounced) {
    set(REG_ADC_WINDOW, {255, 128}, 0);
    EXPECT_EQ(query(REG_ADC_WINDOW, 2, 0), (std::vector<uint8_t>{255, 128}));
    EXPECT_EQ(query(REG_PING, 1, 0), (std::vector<uint8_t>{CAMERA_ID}));
    EXPECT_EQ(query(REG_RATE, 1, 0), (std::vector<uint8_t>{0xFA}));
    Request r;
    r.kind = RequestKind::Set;
    r.command = REG_RATE;
    r.values = {0xFD};
    Reply reply = camera_handle(cam, r, 0, events);
    EXPECT_EQ(reply.bytes, (std::vector<uint8_t>{0x06}));
    EXPECT_EQ(reply.switch_to_baud, 19200);
    // A register the camera does not know reads back what was written, padded with zeros.
    set(0x34, {9}, 0);
    EXPECT_EQ(query(0x34, 2, 0), (std::vector<uint8_t>{9, 0}));
}

// Each relay at its own rate along the mount's axes, turned against the sensor: a second of
// X+ at 2 arcsec/s with the camera at 30 degrees goes (2 cos 30, 2 sin 30); Y+ goes along
// the turned y axis; a relay of rate 0 moves nothing.
TEST(SimMount, RelaysMoveAlongTheTurnedAxesAtTheirOwnRates) {
    MountOptions o;
    o.jitter_arcsec = 0;
    o.camera_angle_deg = 30;
    o.relay_rate_arcsec_per_s[RELAY_X_PLUS] = 2.0;
    o.relay_rate_arcsec_per_s[RELAY_Y_MINUS] = 0.0;
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    struct Case {
        int relay;
        double x, y;
    };
    const Case cases[] = {{RELAY_X_PLUS, 2 * c, 2 * s},
                          {RELAY_X_MINUS, -c, -s}, // the guide rate, 1 arcsec/s
                          {RELAY_Y_PLUS, -s, c},
                          {RELAY_Y_MINUS, 0, 0}};
    for (const Case& k : cases) {
        Mount m = make_mount(o, 3);
        const Mount still = m;
        mount_close_relay(m, k.relay, 0, 1000 * MS);
        const Pointing moved = mount_pointing(m, 2000 * MS);
        const Pointing base = mount_pointing(still, 2000 * MS);
        EXPECT_NEAR(moved.x_arcsec - base.x_arcsec, k.x, 1e-9) << k.relay;
        EXPECT_NEAR(moved.y_arcsec - base.y_arcsec, k.y, 1e-9) << k.relay;
    }
}

TEST(SimCameraSeed, TheSameSeedGivesTheSameFrame) {
    auto frame_for = [](uint64_t seed) {
        Camera cam = make_camera(SkyOptions{}, MountOptions{}, seed, 9600);
        CameraEvents ev;
        Request t{RequestKind::Set, REG_EXPOSURE_TIME, 0, {100, 0}, 0};
        Request go{RequestKind::Set, REG_CONTROL_STATUS, 0, {0xE2, 0x20}, 0};
        camera_handle(cam, t, 0, ev);
        camera_handle(cam, go, 0, ev);
        camera_advance(cam, 5000 * MS, ev);
        return cam.frame;
    };
    EXPECT_EQ(frame_for(3), frame_for(3));
    EXPECT_NE(frame_for(3), frame_for(4));
}

} // namespace
