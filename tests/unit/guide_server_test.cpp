// The guiding server against the simulator's camera in process, with a client written from
// the protocol's description: requests by id, events pushed to every client, one JSON text
// a line; and hostile clients, which get an error or lose their connection, never the loop.
#include "app/features.h"
#include "app/program.h"
#include "core/app.h"
#include "core/config.h"
#include "core/settings.h"
#include "display/graphics_mode.h"
#include "guideserver/guide_server.h"
#include "guideserver/json.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/headless.h"
#include "platform/tcp_socket.h"
#include "sim_device.h"
#include "tests/test_directory.h"
#include "tracking/calibrate.h"
#include "tracking/guiding_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace {

// A client as an imaging program writes one: lines in, lines out.
struct Client {
    int fd = -1;
    std::string input;
    std::vector<JsonValue> received; // every message, in order
    int next_id = 1;
    bool closed = false;

    bool open(uint16_t port) {
        std::string error;
        fd = tcp_connect("127.0.0.1", port, error);
        return fd >= 0;
    }
    void close() {
        tcp_close(fd);
        fd = -1;
    }
    ~Client() { close(); }
    void send(const std::string& line) {
        const std::string text = line + "\n";
        std::size_t at = 0;
        while (at < text.size()) {
            const long n = tcp_write(fd, text.data() + at, text.size() - at);
            if (n < 0) {
                closed = true;
                return;
            }
            at += static_cast<std::size_t>(n);
            if (n == 0) {
                guide_server_poll();
            }
        }
    }
    void read() {
        char buffer[65536];
        for (;;) {
            const long n = tcp_read(fd, buffer, sizeof buffer);
            if (n < 0) {
                closed = true; // what came before the end is still read below
                break;
            }
            if (n == 0) {
                break;
            }
            input.append(buffer, static_cast<std::size_t>(n));
        }
        std::size_t end;
        while ((end = input.find('\n')) != std::string::npos) {
            JsonValue v;
            std::string error;
            EXPECT_TRUE(json_parse(input.substr(0, end), v, error)) << input.substr(0, end);
            received.push_back(v);
            input.erase(0, end + 1);
        }
    }
    int request(const std::string& method, const std::string& params = "") {
        const int id = next_id++;
        send("{\"method\":\"" + method + "\"" + (params.empty() ? "" : ",\"params\":" + params) +
             ",\"id\":" + std::to_string(id) + "}");
        return id;
    }
    const JsonValue* reply(int id) const {
        for (const JsonValue& v : received) {
            const JsonValue* i = v.member("id");
            if (i != nullptr && i->is_number() && i->number == id) {
                return &v;
            }
        }
        return nullptr;
    }
    std::vector<const JsonValue*> events(const std::string& name) const {
        std::vector<const JsonValue*> out;
        for (const JsonValue& v : received) {
            const JsonValue* e = v.member("Event");
            if (e != nullptr && e->text == name) {
                out.push_back(&v);
            }
        }
        return out;
    }
};

std::string event_names(const Client& c) {
    std::string out;
    for (const JsonValue& v : c.received) {
        const JsonValue* e = v.member("Event");
        out += e != nullptr ? e->text + " " : "reply ";
    }
    return out;
}

class GuideServerSession : public ::testing::Test {
  protected:
    TestTempDirectory directory;
    std::filesystem::path previous = std::filesystem::current_path();
    std::vector<Client*> clients;

    void SetUp() override {
        std::filesystem::current_path(directory.path);
        reset_program_state();
        install_sky(drifting_mount());
        guide_server_options = {.enabled = true, .address = "127.0.0.1", .port = 0};
        std::string error;
        ASSERT_TRUE(guide_server_start(error)) << error;
    }
    static kv9sim::MountOptions drifting_mount() {
        kv9sim::MountOptions mount;
        mount.drift_x_arcsec_per_s = 0.3;
        mount.drift_y_arcsec_per_s = 0.3;
        mount.guide_rate_arcsec_per_s = 7.5;
        return mount;
    }
    // One star on the simulator's sky, over the mount (the settings as they start).
    static void install_sky(const kv9sim::MountOptions& mount) {
        kv9sim::SkyOptions sky;
        sky.star_count = 1;
        sky.hot_pixel_count = 0;
        sim_device_install(sky, mount, 7);
        headless_set_script("");
        frontend_install(&headless_front_end);
        settings.Video_card = 5;
        select_graphics_mode();
        // Speeds for the simulator's guide rate (7.5 pixels a second across, 6.4 lines down):
        // a calibration as the server counts one.
        settings.X_plus_Speed = settings.X_minus_Speed = 750;
        settings.Y_plus_Speed = settings.Y_minus_Speed = 640;
    }
    void TearDown() override {
        clients.clear(); // the clients are the test's own, closed as they go
        guide_server_stop();
        sim_device_uninstall();
        reset_program_state();
        std::filesystem::current_path(previous);
    }
    // One pass of the main loop: the server's poll, then the view's pass, except in the menu,
    // whose key wait would take the key script's end.
    void pass() {
        guide_server_poll();
        if (app.app_state == Menu) {
            plat_fake_advance_us(10000);
        } else {
            view_for_state(app.app_state)();
        }
        sim_device_advance();
        for (Client* c : clients) {
            if (c->fd >= 0) {
                c->read();
            }
        }
    }
    bool run_until(const std::function<bool()>& done, double seconds) {
        const int64_t until = sim_now_us() + static_cast<int64_t>(seconds * 1e6);
        while (!done()) {
            if (sim_now_us() > until) {
                return false;
            }
            pass();
        }
        return true;
    }
    const JsonValue* call(Client& c, const std::string& method, const std::string& params = "") {
        const int id = c.request(method, params);
        run_until([&] { return c.reply(id) != nullptr; }, 5);
        return c.reply(id);
    }
    void connect(Client& c) {
        ASSERT_TRUE(c.open(guide_server_port()));
        clients.push_back(&c);
        ASSERT_TRUE(run_until([&] { return !c.events("AppState").empty(); }, 1));
    }
};

int error_code(const JsonValue* reply) {
    if (reply == nullptr || reply->member("error") == nullptr) {
        return 0;
    }
    return static_cast<int>(reply->member("error")->member("code")->number);
}

struct LogLine {
    double x = 0, y = 0, xer = 0, yer = 0, xcor = 0, ycor = 0;
};

std::vector<LogLine> read_track_log() {
    std::ifstream in("TRACKLOG.TXT");
    std::string line;
    std::getline(in, line);
    std::vector<LogLine> out;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string time;
        long bright = 0;
        LogLine l;
        if (fields >> time >> bright >> l.x >> l.y >> l.xer >> l.yer >> l.xcor >> l.ycor) {
            out.push_back(l);
        }
    }
    return out;
}

TEST_F(GuideServerSession, LoopFindStarGuideDitherAndStop) {
    Client c;
    connect(c);
    ASSERT_FALSE(c.received.empty());
    EXPECT_EQ(c.received.front().member("Event")->text, "Version");
    EXPECT_EQ(c.events("AppState").front()->member("State")->text, "Stopped");

    EXPECT_EQ(error_code(call(c, "loop")), 0);
    ASSERT_TRUE(run_until([&] { return !c.events("LoopingExposures").empty(); }, 30))
        << event_names(c);
    EXPECT_EQ(app.app_state, Focus);
    const JsonValue* star = call(c, "find_star");
    ASSERT_NE(star, nullptr);
    ASSERT_TRUE(star->member("result") != nullptr && star->member("result")->is_array())
        << json_write(*star);
    EXPECT_EQ(c.events("StarSelected").size(), 1u);

    const JsonValue* guide =
        call(c, "guide", R"({"settle":{"pixels":1.5,"time":5,"timeout":60},"recalibrate":false})");
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(error_code(guide), 0) << json_write(*guide);
    ASSERT_TRUE(run_until([&] { return !c.events("SettleDone").empty(); }, 90)) << event_names(c);
    EXPECT_EQ(app.app_state, AutoTrack);
    EXPECT_EQ(c.events("StartGuiding").size(), 1u);
    EXPECT_EQ(c.events("SettleDone").back()->member("Status")->number, 0)
        << json_write(*c.events("SettleDone").back());

    EXPECT_FALSE(c.events("Settling").empty());
    EXPECT_TRUE(call(c, "get_settling")->member("result")->is_bool());
    EXPECT_EQ(call(c, "get_app_state")->member("result")->text, "Guiding");

    // Dither: the desired position moves, the guider settles on it again.
    const double fixed_x = track_state.fixed_x, fixed_y = track_state.fixed_y;
    EXPECT_EQ(error_code(call(c, "dither", R"([3, false, {"pixels":1.5,"time":4,"timeout":60}])")),
              0);
    ASSERT_EQ(c.events("GuidingDithered").size(), 1u);
    const JsonValue* dithered = c.events("GuidingDithered").front();
    EXPECT_NEAR(track_state.fixed_x - fixed_x, dithered->member("dx")->number, 1e-9);
    EXPECT_NEAR(track_state.fixed_y - fixed_y, dithered->member("dy")->number, 1e-9);
    EXPECT_LE(std::fabs(dithered->member("dx")->number), 3.0);
    ASSERT_TRUE(run_until([&] { return c.events("SettleDone").size() == 2; }, 90));
    EXPECT_EQ(c.events("SettleDone").back()->member("Status")->number, 0);
    // The star sits at the new lock position.
    EXPECT_LT(std::hypot(track_state.star_x - track_state.fixed_x,
                         track_state.star_y - track_state.fixed_y),
              1.5);

    EXPECT_EQ(error_code(call(c, "stop_capture")), 0);
    ASSERT_TRUE(run_until([&] { return !c.events("GuidingStopped").empty(); }, 5));
    EXPECT_EQ(app.app_state, Menu);
    for (const kv9sim::RelayClosure& r : sim_device.closures) {
        EXPECT_GT(r.length_us, 0);
    }
    EXPECT_EQ(sim_device.camera.relay_closed, -1);

    // Each GuideStep is the tracking log's line of its cycle.
    const std::vector<LogLine> log = read_track_log();
    const std::vector<const JsonValue*> steps = c.events("GuideStep");
    ASSERT_GE(steps.size(), 8u);
    ASSERT_EQ(steps.size(), log.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const JsonValue& s = *steps[i];
        EXPECT_EQ(s.member("Frame")->number, static_cast<double>(i + 1));
        EXPECT_NEAR(s.member("dx")->number * track_state.arcsec_per_pixel_x, log[i].xer, 0.006);
        EXPECT_NEAR(s.member("dy")->number * track_state.arcsec_per_pixel_y, log[i].yer, 0.006);
        const JsonValue* ra = s.member("RADuration");
        const JsonValue* dec = s.member("DECDuration");
        EXPECT_NEAR(ra != nullptr ? ra->number / 1000 : 0.0, log[i].xcor, 0.006) << i;
        EXPECT_NEAR(dec != nullptr ? dec->number / 1000 : 0.0, log[i].ycor, 0.006) << i;
        for (const char* field : {"Time", "Mount", "RADistanceRaw", "DECDistanceRaw", "StarMass",
                                  "SNR", "HFD", "AvgDist"}) {
            EXPECT_NE(s.member(field), nullptr) << field;
        }
    }
}

// The simulator's scale is 1 arcsec a pixel; a line is 16/13.75 as tall.
constexpr double LINE_ARCSEC = 16.0 / 13.75;

// guide after clear_calibration calibrates first, on the star find_star chose, then guides
// with what it measured: a mount reversed on X at 3 arcsec/s, the Y relays a little faster.
TEST_F(GuideServerSession, GuideCalibratesFirstThenGuides) {
    sim_device_uninstall();
    kv9sim::MountOptions mount = drifting_mount();
    mount.guide_rate_arcsec_per_s = 3.0;
    mount.relay_rate_arcsec_per_s[kv9sim::RELAY_Y_PLUS] = 3.3;
    mount.relay_rate_arcsec_per_s[kv9sim::RELAY_Y_MINUS] = 3.3;
    mount.reverse_x = true;
    install_sky(mount);
    Client c;
    connect(c);
    EXPECT_EQ(error_code(call(c, "clear_calibration", R"(["mount"])")), 0);
    EXPECT_FALSE(call(c, "get_calibrated")->member("result")->boolean);
    EXPECT_EQ(error_code(call(c, "loop")), 0);
    ASSERT_TRUE(run_until([&] { return !c.events("LoopingExposures").empty(); }, 30));
    ASSERT_EQ(error_code(call(c, "find_star")), 0);
    const std::size_t asked = c.received.size();
    EXPECT_EQ(error_code(call(c, "guide", R"({"settle":{"pixels":1.5,"time":5,"timeout":90}})")),
              0);
    ASSERT_TRUE(run_until([&] { return !c.events("SettleDone").empty(); }, 240)) << event_names(c);
    EXPECT_EQ(c.events("SettleDone")[0]->member("Status")->number, 0)
        << json_write(*c.events("SettleDone")[0]);
    EXPECT_EQ(app.app_state, AutoTrack);
    EXPECT_TRUE(call(c, "get_calibrated")->member("result")->boolean);

    // The order a client relies on: nothing of looping between the calibration and the run.
    std::vector<std::string> order;
    for (std::size_t i = asked; i < c.received.size(); ++i) {
        const JsonValue* e = c.received[i].member("Event");
        const std::string name = e != nullptr ? e->text : "";
        const bool calibrating =
            std::find(order.begin(), order.end(), "StartCalibration") != order.end();
        if (name == "StartCalibration" || name == "CalibrationComplete" || name == "StartGuiding" ||
            name == "SettleDone" ||
            (calibrating && (name == "LoopingExposures" || name == "LoopingExposuresStopped")) ||
            (name == "Calibrating" && (order.empty() || order.back() != "Calibrating"))) {
            order.push_back(name);
        }
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"StartCalibration", "Calibrating", "CalibrationComplete",
                                        "StartGuiding", "SettleDone"}))
        << event_names(c);
    // Each Calibrating event says the step, as the status panel does.
    const std::vector<const JsonValue*> steps = c.events("Calibrating");
    ASSERT_GE(steps.size(), 5u);
    EXPECT_EQ(steps[1]->member("State")->text.rfind("On the star at pixel", 0), 0u);
    EXPECT_EQ(steps[2]->member("State")->text.rfind("X+  step 1:", 0), 0u);

    // The speeds and polarities within 5 % of the mount's (X+_Speed, towards +x, is the X-
    // relay's on the reversed axis).
    ASSERT_EQ(calibration_result().status, CalibrationComplete);
    EXPECT_EQ(settings.X_Dir, POLARITY_REVERSE);
    EXPECT_EQ(settings.Y_Dir, POLARITY_FORWARD);
    const double truth[4] = {300, 300, 330 / LINE_ARCSEC, 330 / LINE_ARCSEC};
    const int16_t speeds[4] = {settings.X_plus_Speed, settings.X_minus_Speed, settings.Y_plus_Speed,
                               settings.Y_minus_Speed};
    for (int e = 0; e < 4; ++e) {
        EXPECT_NEAR(speeds[e] / truth[e], 1.0, 0.05) << e;
    }
    EXPECT_EQ(error_code(call(c, "stop_capture")), 0);
    sim_device_advance();
    EXPECT_EQ(sim_device.camera.relay_closed, -1);
}

// A calibration that cannot finish: the guide request fails with the calibration's reason,
// the settings as they were, every relay open. Relays that do not move the star, a camera
// turned against the mount (measured, but no client can answer the question whether to
// store it), a lock position on empty sky (the calibration looks there, not elsewhere), and
// the client's stop_capture in the middle (after another client left, which does not stop
// it).
TEST_F(GuideServerSession, ACalibrationThatEndsEarlyFailsTheGuideAndChangesNothing) {
    enum class Ending { DeadYRelays, TurnedCamera, LockOnEmptySky, StopCapture };
    const struct {
        Ending ending;
        const char* reason;
    } cases[] = {
        {Ending::DeadYRelays, "The Y relays did not move the star: check the cable."},
        {Ending::TurnedCamera, "The camera is turned -2"},
        {Ending::LockOnEmptySky, "No star found in the guide box"},
        {Ending::StopCapture, "Calibration stopped: no setting was changed."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.reason);
        sim_device_uninstall();
        kv9sim::MountOptions mount = drifting_mount();
        if (k.ending == Ending::DeadYRelays) {
            mount.relay_rate_arcsec_per_s[kv9sim::RELAY_Y_PLUS] = 0.0;
            mount.relay_rate_arcsec_per_s[kv9sim::RELAY_Y_MINUS] = 0.0;
        }
        if (k.ending == Ending::TurnedCamera) {
            mount.camera_angle_deg = -25.0;
        }
        install_sky(mount);
        std::string error;
        ASSERT_TRUE(guide_server_start(error)) << error; // afresh, with no lock position
        Client c, leaving;
        connect(c);
        connect(leaving);
        const std::string before = format_config();
        if (k.ending == Ending::LockOnEmptySky) {
            const PointingPixels far = sim_guide_star_position(sim_now_us());
            EXPECT_EQ(error_code(call(c, "set_lock_position",
                                      "[" + std::to_string(far.x < 96 ? 170 : 20) + ", 20]")),
                      0);
        }
        EXPECT_EQ(error_code(call(c, "guide", R"([{"pixels":1,"time":5,"timeout":30}, true])")), 0);
        if (k.ending == Ending::StopCapture) {
            ASSERT_TRUE(run_until([&] { return c.events("Calibrating").size() >= 3; }, 60))
                << event_names(c);
            leaving.close();
            clients.resize(1);
            const std::size_t steps = c.events("Calibrating").size();
            ASSERT_TRUE(run_until([&] { return c.events("Calibrating").size() > steps; }, 30));
            EXPECT_EQ(error_code(call(c, "stop_capture")), 0);
        }
        ASSERT_TRUE(run_until([&] { return !c.events("SettleDone").empty(); }, 120))
            << event_names(c);
        ASSERT_EQ(c.events("CalibrationFailed").size(), 1u) << event_names(c);
        const std::string reason = c.events("CalibrationFailed")[0]->member("Reason")->text;
        EXPECT_EQ(reason.rfind(k.reason, 0), 0u) << reason;
        EXPECT_EQ(c.events("SettleDone")[0]->member("Status")->number, 1);
        EXPECT_EQ(c.events("SettleDone")[0]->member("Error")->text, reason);
        EXPECT_FALSE(c.events("Alert").empty());
        EXPECT_TRUE(c.events("StartGuiding").empty());
        EXPECT_EQ(app.app_state, Menu);
        EXPECT_FALSE(calibrate_running());
        EXPECT_EQ(format_config(), before);
        sim_device_advance();
        EXPECT_EQ(sim_device.camera.relay_closed, -1);
        for (const kv9sim::RelayClosure& r : sim_device.closures) {
            EXPECT_GT(r.length_us, 0);
        }
        clients.clear();
    }
}

// Requests that cannot be taken: each answered with the protocol's error, the connection
// kept, and the server answering the next request.
TEST_F(GuideServerSession, BadRequestsGetErrorsAndTheConnectionStays) {
    Client c;
    connect(c);
    const struct {
        const char* line;
        int code;
    } cases[] = {
        {"{\"method\":\"get_exposure\",\"id\":", -32700},
        {"not json at all", -32700},
        {"{\"id\":1}", -32600},
        {"{\"method\":7,\"id\":2}", -32600},
        {"{\"method\":\"get_exposure\",\"params\":3,\"id\":3}", -32600},
        {"{\"method\":\"no_such_method\",\"id\":4}", -32601},
        {"{\"method\":\"set_exposure\",\"params\":[\"fast\"],\"id\":5}", -32602},
        {"{\"method\":\"set_exposure\",\"params\":[1.5],\"id\":6}", -32602},
        {"{\"method\":\"guide\",\"params\":[{\"pixels\":\"1\",\"time\":5,\"timeout\":9}],\"id\":7}",
         -32602},
        {"{\"method\":\"dither\",\"params\":{\"amount\":true},\"id\":8}", -32602},
        {"{\"method\":\"set_lock_position\",\"params\":[1],\"id\":9}", -32602},
        {"{\"method\":\"dither\",\"params\":[3,false,{\"pixels\":1,\"time\":1,\"timeout\":9}],"
         "\"id\":10}",
         1},
        {"{\"method\":\"guide_pulse\",\"params\":[100,\"sideways\"],\"id\":11}", 1},
        {"{\"method\":\"set_connected\",\"params\":[false],\"id\":12}", 1},
        {"{\"method\":\"get_star_image\",\"id\":13}", 2},
    };
    for (const auto& k : cases) {
        const std::size_t before = c.received.size();
        c.send(k.line);
        ASSERT_TRUE(run_until([&] { return c.received.size() > before; }, 2)) << k.line;
        EXPECT_EQ(error_code(&c.received.back()), k.code) << k.line;
    }
    const JsonValue* exposure = call(c, "get_exposure");
    ASSERT_NE(exposure, nullptr);
    EXPECT_EQ(exposure->member("result")->number, settings.Imaging_time * 10.0);
    // Asked by Ekos whenever guiding starts; an error here lands in its log each time.
    const JsonValue* dec_mode = call(c, "get_dec_guide_mode");
    ASSERT_NE(dec_mode, nullptr);
    ASSERT_NE(dec_mode->member("result"), nullptr) << json_write(*dec_mode);
    EXPECT_EQ(dec_mode->member("result")->text, "Auto");
    EXPECT_FALSE(c.closed);
}

// A one-shot client (a script piping a request to a network tool) sends its line and ends
// its side at once: the request is carried out, the reply written, then the connection ends.
TEST_F(GuideServerSession, AClientThatEndsItsSideAfterTheRequestIsAnswered) {
    Client half;
    connect(half);
    const int id = half.request("get_exposure");
    ASSERT_EQ(shutdown(half.fd, SHUT_WR), 0);
    ASSERT_TRUE(run_until([&] { return half.reply(id) != nullptr || half.closed; }, 2));
    ASSERT_NE(half.reply(id), nullptr) << event_names(half);
    EXPECT_TRUE(run_until([&] { return half.closed; }, 1));

    Client gone;
    connect(gone);
    gone.send("{\"method\":\"loop\"}");
    gone.close();
    EXPECT_TRUE(run_until([] { return app.app_state == Focus; }, 2));
}

// Hostile input: random bytes and mutated requests. The server answers or drops the line;
// the client that sent it may be closed, the server goes on for the others.
TEST_F(GuideServerSession, RandomInputNeverStopsTheServer) {
    Client c, other;
    connect(c);
    connect(other);
    std::mt19937 random(22);
    const std::string seed =
        R"({"method":"guide","params":{"settle":{"pixels":1.5,"time":5,"timeout":9},"recalibrate":false},"id":[1,{"a":"\u00e9"}]})";
    for (int i = 0; i < 2000 && !c.closed; ++i) {
        std::string line = seed;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % line.size();
            const char byte = static_cast<char>(random() % 256);
            switch (random() % 3) {
            case 0: line[at] = byte; break;
            case 1: line.insert(at, 1, byte); break;
            default: line.erase(at, 1); break;
            }
        }
        std::erase(line, '\n');
        c.send(line);
        if (i % 50 == 0) {
            pass();
        }
    }
    // Deep nesting and a line longer than any request.
    c.send(std::string(100000, '['));
    pass();
    const JsonValue* still = call(other, "get_app_state");
    ASSERT_NE(still, nullptr);
    EXPECT_TRUE(still->member("result")->is_string());
}

// A client that never reads is closed once its queue is full; a hundred clients come and
// go; a client that leaves while the guider settles leaves the run and the relays as they
// were for the others.
TEST_F(GuideServerSession, SlowCrowdedAndVanishingClients) {
    Client watcher;
    connect(watcher);
    Client silent;
    ASSERT_TRUE(silent.open(guide_server_port()));
    const int small = 4096;
    setsockopt(silent.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    for (int i = 0; i < 200000 && !silent.closed; ++i) {
        silent.request("get_exposure_durations");
        if (i % 500 == 0) {
            guide_server_poll();
        }
    }
    for (int i = 0; i < 100; ++i) {
        guide_server_poll();
    }
    char byte = 0;
    long n = 0;
    do { // what the server wrote before it closed the connection, then its end
        n = tcp_read(silent.fd, &byte, 1);
    } while (n > 0);
    EXPECT_LT(n, 0);
    silent.close();

    std::vector<Client> crowd(100);
    for (Client& k : crowd) {
        ASSERT_TRUE(k.open(guide_server_port()));
        clients.push_back(&k);
        guide_server_poll();
    }
    ASSERT_TRUE(run_until(
        [&] {
            return std::all_of(crowd.begin(), crowd.end(),
                               [](const Client& k) { return !k.events("AppState").empty(); });
        },
        2));
    EXPECT_EQ(error_code(call(crowd[99], "loop")), 0);
    ASSERT_TRUE(run_until([&] { return !watcher.events("LoopingExposures").empty(); }, 30));
    for (Client& k : crowd) {
        k.close();
    }
    clients.resize(1);

    Client leaving;
    connect(leaving);
    EXPECT_EQ(error_code(call(leaving, "guide", R"([{"pixels":0.5,"time":30,"timeout":300}])")), 0);
    ASSERT_TRUE(run_until([&] { return watcher.events("Settling").size() >= 2; }, 60))
        << event_names(watcher);
    leaving.close();
    clients.resize(1);
    const std::size_t steps = watcher.events("GuideStep").size();
    ASSERT_TRUE(run_until([&] { return watcher.events("GuideStep").size() >= steps + 3; }, 60));
    EXPECT_EQ(app.app_state, AutoTrack);
    EXPECT_EQ(error_code(call(watcher, "stop_capture")), 0);
    ASSERT_TRUE(run_until([&] { return !watcher.events("GuidingStopped").empty(); }, 5));
    sim_device_advance();
    EXPECT_EQ(sim_device.camera.relay_closed, -1);
    // The settling the run left unfinished ends with it.
    ASSERT_FALSE(watcher.events("SettleDone").empty());
    EXPECT_EQ(watcher.events("SettleDone").back()->member("Status")->number, 1);
}

TEST(Json, StrictTextsAndTheirWriting) {
    const struct {
        const char* text;
        const char* written; // nullptr: refused
    } cases[] = {
        {" {\"a\" : [1, -2.5e3, true, null, \"x\\n\\u00e9\\ud83d\\ude00\"]} ",
         "{\"a\":[1,-2500,true,null,\"x\\n\u00e9\U0001F600\"]}"},
        {"0", "0"},
        {"-0.125", "-0.125"},
        {"\"\\u0001\"", "\"\\u0001\""},
        {"01", nullptr},
        {"1.", nullptr},
        {"[1,]", nullptr},
        {"{\"a\":1,}", nullptr},
        {"{'a':1}", nullptr},
        {"\"tab\tinside\"", nullptr},
        {"\"\\ud800\"", nullptr},
        {"\"\\x41\"", nullptr},
        {"1e999", nullptr},
        {"nul", nullptr},
        {"[1] [2]", nullptr},
        {"", nullptr},
    };
    for (const auto& k : cases) {
        JsonValue v;
        std::string error;
        const bool parsed = json_parse(k.text, v, error);
        EXPECT_EQ(parsed, k.written != nullptr) << k.text << ": " << error;
        if (parsed && k.written != nullptr) {
            EXPECT_EQ(json_write(v), k.written);
        }
    }
    JsonValue deep;
    std::string error;
    EXPECT_FALSE(
        json_parse(std::string(JSON_DEPTH_LIMIT + 1, '[') + std::string(JSON_DEPTH_LIMIT + 1, ']'),
                   deep, error));
    EXPECT_TRUE(json_parse(std::string(JSON_DEPTH_LIMIT, '[') + std::string(JSON_DEPTH_LIMIT, ']'),
                           deep, error))
        << error;
}

} // namespace
