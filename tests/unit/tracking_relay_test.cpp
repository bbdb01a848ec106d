// Relay pulses and the corrections of a guide cycle against the simulator's camera and mount
// in process: what closes, for how long, and that a relay is open again however the pulse
// ends (its time, Esc, a silent camera, a relay that does not report open).
#include "app/program.h"
#include "camera/relays.h"
#include "camera/serial_port.h"
#include "camera_test_peer.h"
#include "core/app.h"
#include "core/settings.h"
#include "core/timing.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "sim_device.h"
#include "tracking/guiding_engine.h"
#include "tracking/relay_pulse.h"
#include "tracking/track_cycle.h"
#include "tracking/track_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A pulse without the anti-blooming option.
RelayClosure pulse(int relay, int hundredths) {
    return {.relay = relay, .hundredths = hundredths, .antiblooming = false};
}

kv9sim::MountOptions still_mount() {
    kv9sim::MountOptions m;
    m.drift_x_arcsec_per_s = m.drift_y_arcsec_per_s = 0;
    m.periodic_error_arcsec = 0;
    m.jitter_arcsec = 0;
    return m;
}

// Presses keys (Esc by default) once the fake clock has passed a time.
struct EscapeAt {
    static uint64_t& at_us() {
        static uint64_t t = 0;
        return t;
    }
    static std::string& keys() {
        static std::string k;
        return k;
    }
    static void pump(uint32_t, bool) {
        if (at_us() != 0 && plat_now_us() >= at_us()) {
            at_us() = 0;
            for (char key : keys()) {
                kbd_push(static_cast<uint8_t>(key), key == KEY_ESC ? 1 : 0);
            }
        }
    }
    static void install(uint64_t t_us, const std::string& keys_then = "\x1b") {
        static FrontEnd front_end;
        front_end.pump = pump;
        at_us() = t_us;
        keys() = keys_then;
        frontend_install(&front_end);
    }
};

class RelayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        sim_device_install(kv9sim::SkyOptions{}, still_mount(), 5);
    }
    void TearDown() override {
        sim_device_uninstall();
        reset_program_state();
    }
    static std::string closures() {
        std::string out;
        for (const kv9sim::RelayClosure& c : sim_device.closures) {
            out += std::string(out.empty() ? "" : " ") + kv9sim_relay(c.relay) + ":" +
                   std::to_string((c.length_us + 500) / 1000);
        }
        return out;
    }
    static const char* kv9sim_relay(int relay) {
        static const char* const names[] = {"X+", "X-", "Y+", "Y-", "LOST"};
        return names[relay];
    }
};

TEST_F(RelayTest, PulseClosesTheRelayForItsTimeWithTheDeadTime) {
    struct Case {
        const char* rule;
        int relay, hundredths, add_dead_time;
        int16_t dead_time_ms;
        const char* closures;
    };
    const Case cases[] = {
        {"move of 0.50 s", RelayXPlus, 50, 0, 95, "X+:500"},
        {"dead time 95 ms adds 9 hundredths", RelayYMinus, 50, 1, 95, "Y-:590"},
        {"zero time sends nothing, no dead time", RelayXMinus, 0, 1, 95, ""},
        {"lost-star signal", LostStarSignal, 200, 0, 0, "LOST:2000"},
    };
    for (const Case& c : cases) {
        sim_device.closures.clear();
        settings.Dead_time = c.dead_time_ms;
        const int hundredths = c.add_dead_time == 1 ? with_dead_time(c.hundredths) : c.hundredths;
        EXPECT_EQ(pulse_relay(pulse(c.relay, hundredths)), CAMERA_NO_ERROR) << c.rule;
        sim_device_advance();
        EXPECT_EQ(closures(), c.closures) << c.rule;
        EXPECT_EQ(sim_device.camera.relay_closed, -1) << c.rule;
        EXPECT_FALSE(relay_closure_pending()) << c.rule;
    }
}

// The relay is first read when the pulse's time is over by the host clock (not 19 ticks to
// the second and 3 more), and the closure the camera made is of its full length.
TEST_F(RelayTest, PulseBlocksForItsTimeAndTheRelayToReadOpen) {
    const uint64_t start_us = plat_now_us();
    EXPECT_EQ(pulse_relay(pulse(RelayXPlus, 100)), CAMERA_NO_ERROR);
    const uint64_t took_us = plat_now_us() - start_us;
    EXPECT_GE(took_us, 1000000u);
    EXPECT_LE(took_us, 1000000u + 30000u); // and its three exchanges
    sim_device_advance();
    EXPECT_EQ(closures(), "X+:1000");
}

TEST_F(RelayTest, AntibloomingRidesOnTheRelayByte) {
    pulse_relay({.relay = RelayYPlus, .hundredths = 10, .antiblooming = true});
    EXPECT_EQ(sim_device.camera.relay_value, 0x42); // written 0x46, read back open
}

TEST_F(RelayTest, EscapeCancelsThePulseAndLeavesTheKeyWaiting) {
    // Also when a stray key was pressed before the Esc: only the Esc is left.
    for (const char* keys : {"\x1b", " \x1b", " \x1bx"}) {
        TearDown();
        SetUp();
        EscapeAt::install(plat_now_us() + 1000000, keys); // 1 s into a 5 s pulse
        EXPECT_EQ(pulse_relay(pulse(RelayXMinus, 500)), CAMERA_USER_ABORT);
        sim_device_advance();
        ASSERT_EQ(sim_device.closures.size(), 1u);
        EXPECT_NEAR(sim_device.closures[0].length_us, 1000000, 120000);
        EXPECT_EQ(sim_device.camera.relay_closed, -1);
        EXPECT_FALSE(relay_closure_pending());
        EXPECT_EQ(kbd_queued(), 1);
        EXPECT_EQ(kbd_peek(), KEY_ESC);
    }
}

TEST_F(RelayTest, ClosureNotSeenToEndIsReleasedWhenTheCameraAnswersAgain) {
    // The camera stops answering once the relay has been closed.
    struct SilenceAfterClose {
        static void pump(uint32_t, bool) {
            if (sim_device.camera.relay_closed >= 0) {
                sim_device.answering = false;
            }
        }
    };
    static FrontEnd front_end;
    front_end.pump = SilenceAfterClose::pump;
    frontend_install(&front_end);
    EXPECT_EQ(pulse_relay(pulse(RelayYPlus, 80)), CAMERA_TIME_OUT);
    EXPECT_TRUE(relay_closure_pending());
    frontend_install(nullptr);
    sim_device.answering = true;
    release_relays(); // as the program does on its way out
    EXPECT_FALSE(relay_closure_pending());
    release_relays(); // nothing more to release: nothing sent
    EXPECT_FALSE(relay_closure_pending());
}

// Under kv9sim's line faults (5 % of each kind on every reply) an acknowledge is often lost.
// The relay is read back before its command is sent again, so that the camera never starts a
// pulse over: no pulse (closures that follow each other without a gap) is longer than asked,
// in the fixed rate and with the automatic rate's link recovery; and nearly every pulse is
// made.
TEST_F(RelayTest, LostAcknowledgesNeverLengthenAPulse) {
    sim_device.faults = {.noise = 0.05, .checksum = 0.05, .drop = 0.05, .silence = 0.05};
    const int16_t rates[] = {RATE_57600, RATE_AUTOMATIC};
    const int lengths[] = {5, 17, 40, 17, LOST_STAR_SIGNAL_HUNDREDTHS};
    for (const int16_t rate : rates) {
        camera_link.desired_rate = rate;
        int asked = 0, made = 0, longer = 0;
        for (int i = 0; i < 200; ++i) {
            const int relay = i % 5 == 4 ? LostStarSignal : i % 4;
            const int hundredths = lengths[i % 5];
            sim_device.closures.clear();
            pulse_relay(pulse(relay, hundredths));
            wait_ticks(9); // the pause between moves: a new pulse starts apart from the last
            sim_device_advance();
            ++asked;
            int64_t pulse_us = 0;
            int64_t end_us = -1;
            for (const kv9sim::RelayClosure& c : sim_device.closures) {
                if (c.start_us != end_us && pulse_us > 0) {
                    longer += pulse_us > hundredths * 10000 ? 1 : 0;
                    pulse_us = 0;
                }
                pulse_us += c.length_us;
                end_us = c.start_us + c.length_us;
            }
            longer += pulse_us > hundredths * 10000 ? 1 : 0;
            made += sim_device.closures.empty() ? 0 : 1;
        }
        EXPECT_EQ(longer, 0) << "rate code " << rate;
        EXPECT_GE(made, asked * 9 / 10) << "rate code " << rate;
        std::printf("[ rate code %d: %d pulses asked, %d made, %d longer than asked ]\n", rate,
                    asked, made, longer);
    }
}

// Corrections of one cycle: which relays close, in which order.
TEST_F(RelayTest, CorrectionsCloseTheRelayOfTheSignAndPolarity) {
    struct Case {
        const char* rule;
        double mean_x, mean_y, corr_x, corr_y;
        int16_t x_dir, y_dir;
        bool star;
        const char* closures;
    };
    const Case cases[] = {
        {"forward", 0.4, -0.3, 0.2, 0.3, POLARITY_FORWARD, POLARITY_FORWARD, true, "X-:200 Y+:300"},
        {"reverse", 0.4, -0.3, 0.2, 0.3, POLARITY_REVERSE, POLARITY_REVERSE, true, "X+:200 Y-:300"},
        {"mean 0 uses the minus relay", 0.0, 0.0, 0.1, 0.1, POLARITY_FORWARD, POLARITY_FORWARD,
         true, "X-:100 Y-:100"},
        {"X inactive", 0.4, 0.3, 0.2, 0.3, POLARITY_INACTIVE, POLARITY_FORWARD, true, "Y-:300"},
        {"no X correction", 0.4, 0.3, 0.0, 0.3, POLARITY_FORWARD, POLARITY_REVERSE, true, "Y+:300"},
        {"no star this cycle", 0.4, 0.3, 0.2, 0.3, POLARITY_FORWARD, POLARITY_FORWARD, false, ""},
        {"nearest hundredth", -0.4, 0.3, 0.126, 0.0349, POLARITY_FORWARD, POLARITY_FORWARD, true,
         "X+:130 Y-:30"},
    };
    for (const Case& c : cases) {
        sim_device.closures.clear();
        settings.X_Dir = c.x_dir;
        settings.Y_Dir = c.y_dir;
        track_state.mean_x = c.mean_x;
        track_state.mean_y = c.mean_y;
        track_state.corr_x = c.corr_x;
        track_state.corr_y = c.corr_y;
        track_state.star_x = c.star ? 100.0 : -1.0;
        EXPECT_EQ(apply_corrections(), CAMERA_NO_ERROR) << c.rule;
        sim_device_advance();
        EXPECT_EQ(closures(), c.closures) << c.rule;
    }
    // The X pulse is over before the Y pulse starts.
    settings.X_Dir = settings.Y_Dir = POLARITY_FORWARD;
    sim_device.closures.clear();
    track_state.star_x = 100.0;
    track_state.corr_x = track_state.corr_y = 0.5;
    apply_corrections();
    ASSERT_EQ(sim_device.closures.size(), 2u);
    EXPECT_LE(sim_device.closures[0].start_us + sim_device.closures[0].length_us,
              sim_device.closures[1].start_us);
}

// The log line of a cycle says how long its corrections close the relays. The times here
// print to one hundredth less than the pulse takes: 0.125 is a tie that printing rounds to
// even, the others lie a hair below their half hundredth and reach it when multiplied by 100.
TEST_F(RelayTest, TheLogSaysHowLongEachCorrectionClosesTheRelay) {
    settings.X_Dir = settings.Y_Dir = POLARITY_FORWARD;
    track_state.star_x = 100.0;
    track_state.mean_x = track_state.mean_y = 1.0;
    for (const double seconds : {0.125, 0.015, 0.245, 0.625, 0.07, 2.5}) {
        sim_device.closures.clear();
        track_state.corr_x = seconds;
        track_state.corr_y = seconds + 0.1;
        ASSERT_EQ(apply_corrections(), CAMERA_NO_ERROR) << seconds;
        sim_device_advance();
        ASSERT_EQ(sim_device.closures.size(), 2u) << seconds;
        std::string text = format_track_log_line(track_log_line_now(21, 0, 0));
        text.pop_back(); // the line end
        TrackLogLine logged;
        ASSERT_TRUE(parse_track_log_line(text, logged)) << text;
        EXPECT_EQ(std::lround(logged.corr_x_seconds * 1e6), sim_device.closures[0].length_us)
            << seconds;
        EXPECT_EQ(std::lround(logged.corr_y_seconds * 1e6), sim_device.closures[1].length_us)
            << seconds;
    }
}

TEST_F(RelayTest, GuideCycleSignalsALostStarFromTheFourthMissOn) {
    settings.Show_accum_mode = 0;
    track_state.star_threshold = 100;
    std::memset(track_state.box, 10, sizeof track_state.box); // nothing above the background
    text_screen.bell_count = 0;
    for (int cycle = 1; cycle <= 5; ++cycle) {
        sim_device.closures.clear();
        EXPECT_EQ(track_cycle(), CAMERA_NO_ERROR);
        sim_device_advance();
        EXPECT_EQ(closures(), cycle >= 4 ? "LOST:2000" : "") << cycle;
    }
    EXPECT_EQ(text_screen.bell_count, 2u);
    // The live box is shown from just below the box background (13) to the frame's peak.
    EXPECT_EQ(settings.Contrast_background, 11);
    EXPECT_EQ(settings.Contrast_range, 4);
}

TEST(LiveBoxRange, FromBackgroundAndPeak) {
    struct Case {
        int16_t background;
        int peak;
        int16_t expected_background, expected_range;
    };
    const Case cases[] = {{30, 200, 28, 172}, {1, 3, 0, 4}, {50, 40, 48, 4}};
    for (const Case& c : cases) {
        const DisplayRange d = live_box_range(c.background, c.peak);
        EXPECT_EQ(d.background, c.expected_background);
        EXPECT_EQ(d.range, c.expected_range);
    }
}

// The first relay command's acknowledge, or the command itself, is lost on the line. The
// relay read back says whether to send it again: closed, never; open while a closure that
// the camera had started would still run, again; open after that, never (it may have run).
TEST(RelayReadBack, DecidesWhetherALostRelayCommandIsSentAgain) {
    struct Case {
        const char* rule;
        bool command_lost; // else only its acknowledge
        int hundredths;
        int relay_sets;
    };
    const Case cases[] = {
        {"acknowledge lost: the relay reads closed", false, 40, 1},
        {"command lost: open within the pulse's time", true, 40, 2},
        {"command lost: open after the pulse's time", true, 5, 1},
    };
    for (const Case& c : cases) {
        peer_install();
        static bool command_lost = false;
        static int relay_sets_seen = 0;
        command_lost = c.command_lost;
        relay_sets_seen = 0;
        test_camera.override_reply = [](const Bytes& packet, std::vector<PeerByte>& reply) {
            if (packet.size() < 4 || packet[0] != 0x01 || packet[3] != 0x2F ||
                ++relay_sets_seen > 1) {
                return false;
            }
            if (!command_lost) {
                camera_reply(packet); // the camera acts on it; its acknowledge goes missing
            }
            reply.clear();
            return true;
        };
        EXPECT_EQ(close_relay(pulse(RelayXMinus, c.hundredths)), CAMERA_NO_ERROR) << c.rule;
        EXPECT_EQ(count_packets(0x01, 0x2F), c.relay_sets) << c.rule;
        EXPECT_EQ(count_packets(0x02, 0x2F), 1) << c.rule; // one read-back
        peer_uninstall();
    }
}

// A relay whose register keeps reading closed: -9, no sooner than after 19 ticks to the
// second, 3 ticks and 18 more, and the cancel goes out.
TEST(RelayStuckClosed, TimesOutAndSendsTheCancel) {
    peer_install();
    const uint32_t start = tick_count();
    EXPECT_EQ(pulse_relay(pulse(RelayXPlus, 20)), CAMERA_COMMAND_TIMEOUT);
    EXPECT_GT(tick_count() - start, 20u * 19u / 100u + 3u + 1u + 18u);
    EXPECT_EQ(count_packets(0x01, 0x3A), 1);
    EXPECT_EQ(test_camera.registers[0x3A], Bytes{6});
    EXPECT_GE(count_packets(0x02, 0x2F), 2);
    peer_uninstall();
}

} // namespace
