// The driver as a client sees it: indiserver running indi_kv9_ccd against kv9sim on a
// pseudo-terminal, driven through libindi's client library.
#include "indi_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <regex>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr int SENSOR_PIXELS = 192;
constexpr int SENSOR_LINES = 165;
// The start of the program's camera error message; INDI messages are one line, so the line
// break after it reads as a space.
constexpr const char* CAMERA_ERROR = "The following error occurred in talking to the camera:";

// The newest frame the simulator delivered (192 x 165, the readout window's pixels from
// column 0 of each line).
std::vector<uint8_t> newest_frame(const IndiSession& s) {
    int n = 0;
    while (std::filesystem::exists(s.sim.dir + "/frames/" + [&] {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.raw", n + 1);
        return std::string(name);
    }())) {
        ++n;
    }
    return n > 0 ? s.sim.frame("frames", n) : std::vector<uint8_t>{};
}

// The frame's lines first_line.. and pixels 0.. in readout order, as INDI cameras send their
// rows: the top line first.
std::vector<uint8_t> rows_of(const std::vector<uint8_t>& frame, int first_line, int lines,
                             int width) {
    std::vector<uint8_t> rows;
    for (int line = first_line; line < first_line + lines; ++line) {
        const auto start = frame.begin() + line * SENSOR_PIXELS;
        rows.insert(rows.end(), start, start + width);
    }
    return rows;
}

// The relay log's closures: relay name and length in milliseconds.
std::vector<std::pair<std::string, int>> relay_closures(const IndiSession& s) {
    std::ifstream in(s.sim.dir + "/relay.log");
    std::string line;
    std::getline(in, line); // the header
    std::vector<std::pair<std::string, int>> closures;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string relay, start;
        int length_ms = 0;
        fields >> relay >> start >> length_ms;
        closures.emplace_back(relay, length_ms);
    }
    return closures;
}

class IndiDriver : public ::testing::Test {
  protected:
    IndiSession s;

    void start(const char* rate = "LINK_AUTO") {
        ASSERT_TRUE(s.start({"--frames", "DIR/frames", "--relay-log", "DIR/relay.log"}, rate))
            << s.error;
    }
};

TEST_F(IndiDriver, LightFrameArrivesAsTheCameraTookIt) {
    start();
    EXPECT_EQ(s.client.number("LINK_BAUD.BAUD"), 57600);
    EXPECT_EQ(s.client.number("CCD_INFO.CCD_MAX_X"), SENSOR_PIXELS);
    EXPECT_EQ(s.client.number("CCD_INFO.CCD_MAX_Y"), SENSOR_LINES);
    EXPECT_EQ(s.client.number("CCD_INFO.CCD_PIXEL_SIZE_X"), 13.75);
    EXPECT_EQ(s.client.number("CCD_INFO.CCD_PIXEL_SIZE_Y"), 16.0);
    EXPECT_EQ(s.client.number("CCD_INFO.CCD_BITSPERPIXEL"), 8);

    ASSERT_EQ(s.expose(1.25), IPS_OK);
    ASSERT_EQ(s.client.blob_count(), 1);
    const std::string fits = s.client.last_blob();
    const FitsImage image = read_fits(fits);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.bitpix, 8);
    ASSERT_EQ(image.width, SENSOR_PIXELS);
    ASSERT_EQ(image.height, SENSOR_LINES);
    EXPECT_EQ(image.rows, rows_of(newest_frame(s), 0, SENSOR_LINES, SENSOR_PIXELS));
    EXPECT_EQ(fits_number(image, "EXPTIME"), 1.25);
    EXPECT_EQ(image.keys.at("INSTRUME"), "KV-9");
    EXPECT_EQ(image.keys.at("ROWORDER"), "TOP-DOWN");
    EXPECT_EQ(fits_number(image, "XPIXSZ"), 13.75);
    EXPECT_EQ(fits_number(image, "YPIXSZ"), 16.0);
    EXPECT_EQ(image.keys.at("IMAGETYP"), "Light Frame");
    std::string report;
    EXPECT_TRUE(fitsverify_passes(fits, report)) << report;
    // The telescope: SCOPE_INFO's, in millimetres, as every INDI camera writes it.
    s.set_numbers("SCOPE_INFO", {{"FOCAL_LENGTH", 1000}, {"APERTURE", 200}});
    ASSERT_TRUE(
        s.client.wait_for([&] { return s.client.number("SCOPE_INFO.APERTURE") == 200; }, 5s));
    s.client.sendNewText(DEVICE, "FITS_HEADER", "FITS_OBJECT", "M42");
    ASSERT_EQ(s.expose(0.1), IPS_OK);
    const FitsImage set = read_fits(s.client.last_blob());
    EXPECT_EQ(fits_number(set, "FOCALLEN"), 1000);
    EXPECT_EQ(fits_number(set, "APTDIA"), 200);
    EXPECT_EQ(set.keys.at("OBJECT"), "M42");
}

TEST_F(IndiDriver, SubframeAndBinnedFrameAreTheCamerasWindows) {
    start();
    s.set_numbers("CCD_FRAME", {{"X", 10}, {"Y", 20}, {"WIDTH", 50}, {"HEIGHT", 40}});
    ASSERT_TRUE(s.client.wait_for([&] { return s.client.number("CCD_FRAME.WIDTH") == 50; }, 5s));
    ASSERT_EQ(s.expose(0.2), IPS_OK);
    FitsImage image = read_fits(s.client.last_blob());
    ASSERT_EQ(image.width, 50);
    ASSERT_EQ(image.height, 40);
    EXPECT_EQ(image.rows, rows_of(newest_frame(s), 20, 40, 50));

    // Binned: INDI's image of the whole sensor, 192 / 2 by 165 / 2 (the last line, which pairs
    // with nothing, left out).
    s.set_numbers("CCD_FRAME", {{"X", 0}, {"Y", 0}, {"WIDTH", 192}, {"HEIGHT", 165}});
    s.set_numbers("CCD_BINNING", {{"HOR_BIN", 2}, {"VER_BIN", 2}});
    ASSERT_TRUE(s.client.wait_for([&] { return s.client.number("CCD_BINNING.HOR_BIN") == 2; }, 5s));
    ASSERT_EQ(s.expose(0.2), IPS_OK);
    image = read_fits(s.client.last_blob());
    ASSERT_EQ(image.width, 96);
    ASSERT_EQ(image.height, 82);
    EXPECT_EQ(image.rows, rows_of(newest_frame(s), 0, 82, 96));
    EXPECT_EQ(fits_number(image, "XBINNING"), 2);
    EXPECT_EQ(fits_number(image, "XPIXSZ"), 27.5);

    // A binned frame at an odd origin starts at the even pixel and line before it, and says so.
    s.set_numbers("CCD_FRAME", {{"X", 11}, {"Y", 21}, {"WIDTH", 40}, {"HEIGHT", 30}});
    ASSERT_TRUE(s.client.wait_for([&] { return s.client.number("CCD_FRAME.X") == 10; }, 5s));
    EXPECT_EQ(s.client.number("CCD_FRAME.Y"), 20);
    ASSERT_EQ(s.expose(0.2), IPS_OK);
    image = read_fits(s.client.last_blob());
    ASSERT_EQ(image.width, 20);
    ASSERT_EQ(image.height, 15);
    std::vector<uint8_t> window;
    const std::vector<uint8_t> delivered = newest_frame(s);
    for (int line = 10; line < 25; ++line) {
        const auto from = delivered.begin() + line * SENSOR_PIXELS;
        window.insert(window.end(), from, from + 20);
    }
    EXPECT_EQ(image.rows, window);
}

// The brightest pixel of an image and the centroid of the 7 x 7 pixels around it, above the
// image's median.
struct StarSpot {
    double x = -1;
    double y = -1;
};

StarSpot star_in(const FitsImage& image) {
    const long w = image.width;
    const long h = image.height;
    const long at = std::max_element(image.rows.begin(), image.rows.end()) - image.rows.begin();
    std::vector<uint8_t> sorted = image.rows;
    const auto middle = sorted.begin() + static_cast<long>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const double background = *middle;
    double sum = 0, sx = 0, sy = 0;
    for (long y = std::max(0L, at / w - 3); y <= std::min(h - 1, at / w + 3); ++y) {
        for (long x = std::max(0L, at % w - 3); x <= std::min(w - 1, at % w + 3); ++x) {
            const double v = std::max(0.0, image.rows[static_cast<size_t>(y * w + x)] - background);
            sum += v;
            sx += v * static_cast<double>(x);
            sy += v * static_cast<double>(y);
        }
    }
    return sum > 0 ? StarSpot{sx / sum, sy / sum} : StarSpot{};
}

// A sky that holds still, so that the star is where the full frame shows it in every frame.
TEST(IndiDriverFrames, ASubframeAroundAStarHoldsItAtItsFullFramePositionLessTheOrigin) {
    IndiSession s;
    ASSERT_TRUE(
        s.start({"--drift-x", "0", "--drift-y", "0", "--periodic-error", "0", "--jitter", "0"}))
        << s.error;
    for (const int binning : {1, 2}) {
        SCOPED_TRACE("binned " + std::to_string(binning) + " x " + std::to_string(binning));
        s.set_numbers("CCD_FRAME", {{"X", 0}, {"Y", 0}, {"WIDTH", 192}, {"HEIGHT", 165}});
        s.set_numbers("CCD_BINNING", {{"HOR_BIN", binning}, {"VER_BIN", binning}});
        ASSERT_TRUE(s.client.wait_for(
            [&] { return s.client.number("CCD_BINNING.HOR_BIN") == binning; }, 5s));
        ASSERT_EQ(s.expose(1), IPS_OK);
        const StarSpot full = star_in(read_fits(s.client.last_blob()));
        ASSERT_GE(full.x, 0);
        // A 32 x 32 subframe (in image pixels) with the star near its middle and near two of
        // its corners; the origin is in sensor pixels.
        for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{16, 16}, {4, 6}, {26, 25}}) {
            const int x = (static_cast<int>(full.x) - dx) * binning;
            const int y = (static_cast<int>(full.y) - dy) * binning;
            SCOPED_TRACE("subframe at " + std::to_string(x) + "," + std::to_string(y));
            s.set_numbers("CCD_FRAME",
                          {{"X", x}, {"Y", y}, {"WIDTH", 32 * binning}, {"HEIGHT", 32 * binning}});
            ASSERT_TRUE(s.client.wait_for(
                [&] {
                    return s.client.number("CCD_FRAME.X") == x &&
                           s.client.number("CCD_FRAME.Y") == y;
                },
                5s));
            ASSERT_EQ(s.expose(1), IPS_OK);
            const FitsImage sub = read_fits(s.client.last_blob());
            ASSERT_EQ(sub.width, 32);
            ASSERT_EQ(sub.height, 32);
            const StarSpot found = star_in(sub);
            EXPECT_NEAR(found.x, full.x - x / binning, 0.5);
            EXPECT_NEAR(found.y, full.y - y / binning, 0.5);
        }
    }
}

// The control words that started exposures in the simulator's request log: their low bytes.
std::vector<int> exposure_starts(const IndiSession& s) {
    std::ifstream in(s.sim.dir + "/requests.log");
    std::vector<int> lows;
    std::string line;
    while (std::getline(in, line)) {
        unsigned kind = 0, size = 0, one = 0, command = 0, zero = 0, low = 0, high = 0;
        if (std::sscanf(line.c_str(), "%x %x %x %x %x %x %x", &kind, &size, &one, &command, &zero,
                        &low, &high) == 7 &&
            kind == 0x01 && size == 0x05 && command == 0x2E && (low & 0x20) != 0) {
            lows.push_back(static_cast<int>(low));
        }
    }
    return lows;
}

TEST_F(IndiDriver, FrameTypesAreLabelledAsAskedAndDarksAreTheCamerasDark) {
    ASSERT_TRUE(s.start({"--frames", "DIR/frames", "--request-log", "DIR/requests.log"}))
        << s.error;
    s.set_numbers("CCD_FRAME", {{"X", 0}, {"Y", 0}, {"WIDTH", 40}, {"HEIGHT", 30}});
    const struct {
        const char* type;
        const char* label;
        double asked;
        double exptime;
        bool dark; // the control word's light bit 0x40 clear
    } cases[] = {
        {"FRAME_LIGHT", "Light Frame", 0.5, 0.5, false},
        {"FRAME_FLAT", "Flat Frame", 0.5, 0.5, false},
        {"FRAME_DARK", "Dark Frame", 0.5, 0.5, true},
        // The shortest exposure, whatever is asked: a client may ask a bias for 0 s.
        {"FRAME_BIAS", "Bias Frame", 0.5, 0.01, true},
        {"FRAME_BIAS", "Bias Frame", 0.0, 0.01, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        s.set_switch("CCD_FRAME_TYPE", c.type);
        ASSERT_TRUE(
            s.client.wait_for([&] { return s.client.state("CCD_FRAME_TYPE") == IPS_OK; }, 5s));
        ASSERT_EQ(s.expose(c.asked), IPS_OK);
        const FitsImage image = read_fits(s.client.last_blob());
        EXPECT_EQ(image.keys.at("IMAGETYP"), c.label);
        EXPECT_EQ(fits_number(image, "EXPTIME"), c.exptime);
        EXPECT_EQ(image.rows, rows_of(newest_frame(s), 0, 30, 40));
        const std::vector<int> starts = exposure_starts(s);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ((starts.back() & 0x40) == 0, c.dark);
    }
}

// What a client changes while an exposure runs is the next frame's: the frame that comes in is
// the one being taken, of the size, binning and type it was started with.
TEST_F(IndiDriver, FrameBinningAndTypeAskedDuringAnExposureAreTheNextFrames) {
    ASSERT_TRUE(s.start({"--frames", "DIR/frames", "--request-log", "DIR/requests.log"}))
        << s.error;
    const int before = s.client.blob_count();
    s.set_number("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", 1.0);
    ASSERT_TRUE(s.client.wait_for([&] { return s.client.state("CCD_EXPOSURE") == IPS_BUSY; }, 2s));
    s.set_numbers("CCD_FRAME", {{"X", 10}, {"Y", 20}, {"WIDTH", 40}, {"HEIGHT", 30}});
    s.set_numbers("CCD_BINNING", {{"HOR_BIN", 2}, {"VER_BIN", 2}});
    s.set_switch("CCD_FRAME_TYPE", "FRAME_DARK");
    ASSERT_TRUE(s.client.wait_for(
        [&] {
            return s.client.state("CCD_FRAME_TYPE") == IPS_OK &&
                   s.client.number("CCD_BINNING.HOR_BIN") == 2 &&
                   s.client.number("CCD_FRAME.WIDTH") == 40;
        },
        5s));
    EXPECT_EQ(s.client.state("CCD_EXPOSURE"), IPS_BUSY);
    ASSERT_TRUE(s.client.wait_for([&] { return s.client.blob_count() > before; }, 30s));
    FitsImage image = read_fits(s.client.last_blob());
    EXPECT_EQ(image.width, SENSOR_PIXELS);
    EXPECT_EQ(image.height, SENSOR_LINES);
    EXPECT_EQ(image.keys.at("IMAGETYP"), "Light Frame");
    EXPECT_EQ(fits_number(image, "XBINNING"), 1);
    ASSERT_TRUE(s.client.wait_for([&] { return s.client.state("CCD_EXPOSURE") == IPS_OK; }, 5s));

    ASSERT_EQ(s.expose(0.2), IPS_OK);
    image = read_fits(s.client.last_blob());
    EXPECT_EQ(image.width, 20);
    EXPECT_EQ(image.height, 15);
    EXPECT_EQ(image.keys.at("IMAGETYP"), "Dark Frame");
    EXPECT_EQ(fits_number(image, "XBINNING"), 2);
    const std::vector<int> starts = exposure_starts(s);
    ASSERT_GE(starts.size(), 2u);
    EXPECT_NE(starts.front() & 0x40, 0);
    EXPECT_EQ(starts.back() & 0x40, 0);
}

TEST_F(IndiDriver, GuidePulsesCloseTheMappedRelayForTheirLength) {
    start();
    const struct {
        const char* property;
        const char* element;
    } pulses[] = {{"TELESCOPE_TIMED_GUIDE_NS", "TIMED_GUIDE_N"},
                  {"TELESCOPE_TIMED_GUIDE_NS", "TIMED_GUIDE_S"},
                  {"TELESCOPE_TIMED_GUIDE_WE", "TIMED_GUIDE_E"},
                  {"TELESCOPE_TIMED_GUIDE_WE", "TIMED_GUIDE_W"}};
    for (const auto& p : pulses) {
        // The other direction of the axis goes with 0, so that only this one pulses.
        const bool first = std::strcmp(p.element, "TIMED_GUIDE_N") == 0 ||
                           std::strcmp(p.element, "TIMED_GUIDE_E") == 0;
        const char* other = std::strcmp(p.property, "TELESCOPE_TIMED_GUIDE_NS") == 0
                                ? (first ? "TIMED_GUIDE_S" : "TIMED_GUIDE_N")
                                : (first ? "TIMED_GUIDE_W" : "TIMED_GUIDE_E");
        s.set_numbers(p.property, {{p.element, 500}, {other, 0}});
        ASSERT_TRUE(s.client.wait_for([&] { return s.client.state(p.property) == IPS_BUSY; }, 2s))
            << p.element;
        ASSERT_TRUE(s.client.wait_for([&] { return s.client.state(p.property) != IPS_BUSY; }, 5s))
            << p.element;
        EXPECT_NE(s.client.state(p.property), IPS_ALERT) << p.element;
    }
    s.set_switch("GUIDE_RELAY_NORTH", "X_PLUS");
    s.set_numbers("TELESCOPE_TIMED_GUIDE_NS", {{"TIMED_GUIDE_N", 300}, {"TIMED_GUIDE_S", 0}});
    ASSERT_TRUE(s.client.wait_for(
        [&] { return s.client.state("TELESCOPE_TIMED_GUIDE_NS") == IPS_BUSY; }, 2s));
    ASSERT_TRUE(s.client.wait_for(
        [&] { return s.client.state("TELESCOPE_TIMED_GUIDE_NS") != IPS_BUSY; }, 5s));
    s.stop_server();
    s.sim.stop(); // the log is complete once the simulator has ended
    const std::vector<std::pair<std::string, int>> expected = {
        {"Y+", 500}, {"Y-", 500}, {"X-", 500}, {"X+", 500}, {"X+", 300}};
    EXPECT_EQ(relay_closures(s), expected);
}

// A 5-second east pulse (relay X-) that has run for half a second.
void start_long_east_pulse(IndiSession& s) {
    s.set_numbers("TELESCOPE_TIMED_GUIDE_WE", {{"TIMED_GUIDE_E", 5000}, {"TIMED_GUIDE_W", 0}});
    ASSERT_TRUE(s.client.wait_for(
        [&] { return s.client.state("TELESCOPE_TIMED_GUIDE_WE") == IPS_BUSY; }, 2s));
    std::this_thread::sleep_for(500ms);
}

// Once the camera has stopped: the relay log holds the east pulse alone, cut short. (A relay
// still closed when the camera stops is not in the log.)
void expect_only_the_east_pulse_cut_short(IndiSession& s) {
    s.stop_server();
    s.sim.stop();
    const std::vector<std::pair<std::string, int>> closures = relay_closures(s);
    ASSERT_EQ(closures.size(), 1u);
    EXPECT_EQ(closures[0].first, "X-");
    EXPECT_LT(closures[0].second, 2000);
}

TEST_F(IndiDriver, DisconnectDuringAPulseOpensTheRelayAndDropsThePulseQueuedBehind) {
    start();
    start_long_east_pulse(s);
    s.set_numbers("TELESCOPE_TIMED_GUIDE_NS", {{"TIMED_GUIDE_N", 3000}, {"TIMED_GUIDE_S", 0}});
    ASSERT_TRUE(s.client.wait_for(
        [&] { return s.client.state("TELESCOPE_TIMED_GUIDE_NS") == IPS_BUSY; }, 2s));
    const auto asked = std::chrono::steady_clock::now();
    s.set_switch("CONNECTION", "DISCONNECT");
    ASSERT_TRUE(s.client.wait_for([&] { return !s.client.has("LINK_BAUD"); }, 10s));
    // At once: neither pulse runs out its time.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    expect_only_the_east_pulse_cut_short(s);
}

// What indiserver passes on when it is stopped (SIGTERM), or its terminal's Ctrl-C (SIGINT)
// and Ctrl-\ (SIGQUIT).
TEST(IndiDriverEnded, BySignalDuringAPulseOpensTheRelay) {
    for (const int sig : {SIGTERM, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        IndiSession s;
        ASSERT_TRUE(s.start({"--relay-log", "DIR/relay.log"})) << s.error;
        start_long_east_pulse(s);
        const int driver = s.driver_pid();
        ASSERT_GT(driver, 0);
        kill(driver, sig);
        // Gone once indiserver has seen its end (a zombie until then).
        const std::string status = "/proc/" + std::to_string(driver) + "/status";
        EXPECT_TRUE(s.client.wait_for(
            [&] {
                std::ifstream in(status);
                std::string text{std::istreambuf_iterator<char>(in), {}};
                return !in.is_open() || text.find("State:\tZ") != std::string::npos;
            },
            5s));
        expect_only_the_east_pulse_cut_short(s);
    }
}

TEST_F(IndiDriver, AbortMidExposureEndsIdleWithoutAnErrorAndTheNextExposureWorks) {
    start();
    s.set_number("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", 5);
    ASSERT_TRUE(s.client.wait_for([&] { return s.client.state("CCD_EXPOSURE") == IPS_BUSY; }, 2s));
    std::this_thread::sleep_for(1s);
    s.set_switch("CCD_ABORT_EXPOSURE", "ABORT");
    ASSERT_TRUE(s.client.wait_for([&] { return s.client.state("CCD_EXPOSURE") == IPS_IDLE; }, 3s));
    // Nothing follows: no alert, no frame, no camera error.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(s.client.state("CCD_EXPOSURE"), IPS_IDLE);
    EXPECT_FALSE(s.client.message_seen("USER ABORT"));
    EXPECT_EQ(s.client.blob_count(), 0);
    EXPECT_EQ(s.expose(0.2), IPS_OK);
    EXPECT_EQ(s.client.blob_count(), 1);
}

TEST_F(IndiDriver, AnExposureAskedDuringAnotherReplacesIt) {
    start();
    s.set_number("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", 3);
    ASSERT_TRUE(s.client.wait_for([&] { return s.client.state("CCD_EXPOSURE") == IPS_BUSY; }, 2s));
    std::this_thread::sleep_for(300ms);
    s.set_number("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", 0.2);
    ASSERT_TRUE(s.client.wait_for([&] { return s.client.blob_count() > 0; }, 10s))
        << ::testing::PrintToString(s.client.messages());
    EXPECT_TRUE(s.client.wait_for([&] { return s.client.state("CCD_EXPOSURE") == IPS_OK; }, 2s));
    EXPECT_EQ(fits_number(read_fits(s.client.last_blob()), "EXPTIME"), 0.2);
    // The first exposure's frame never follows.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(s.client.blob_count(), 1);
}

TEST_F(IndiDriver, KilledCameraEndsTheExposureInAnAlert) {
    start();
    s.set_number("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", 2);
    ASSERT_TRUE(s.client.wait_for([&] { return s.client.state("CCD_EXPOSURE") == IPS_BUSY; }, 2s));
    kill(s.sim.pid, SIGKILL);
    waitpid(s.sim.pid, nullptr, 0);
    s.sim.pid = -1;
    // Its link goes with it, as an unplugged adapter's device does: the pseudo-terminal it
    // named may soon be another test's camera.
    unlink(s.sim.link_path.c_str());
    ASSERT_TRUE(
        s.client.wait_for([&] { return s.client.state("CCD_EXPOSURE") == IPS_ALERT; }, 30s));
    EXPECT_TRUE(s.client.message_seen(std::string(CAMERA_ERROR) + " TIME OUT"))
        << ::testing::PrintToString(s.client.messages());
    // The error says why, the port is gone, and that is said once.
    EXPECT_TRUE(s.client.message_seen(std::string(CAMERA_ERROR) +
                                      " TIME OUT. Port: No such file or directory; check "
                                      "DEVICE_PORT"))
        << ::testing::PrintToString(s.client.messages());
    const std::vector<std::string> m = s.client.messages();
    EXPECT_EQ(std::count_if(m.begin(), m.end(),
                            [](const std::string& t) {
                                return t.find("No such file or directory") != std::string::npos;
                            }),
              1)
        << ::testing::PrintToString(m);
}

TEST_F(IndiDriver, SilentCameraFailsTheExposureAndTheNextWorksOnceItAnswers) {
    start();
    kill(s.sim.pid, SIGSTOP);
    EXPECT_EQ(s.expose(0.2, 30s), IPS_ALERT);
    // Once: a client shows each message it gets.
    const std::vector<std::string> m = s.client.messages();
    EXPECT_EQ(std::count_if(
                  m.begin(), m.end(),
                  [](const std::string& t) { return t.find(CAMERA_ERROR) != std::string::npos; }),
              1)
        << ::testing::PrintToString(m);
    kill(s.sim.pid, SIGCONT);
    EXPECT_EQ(s.expose(0.2, 30s), IPS_OK);
    EXPECT_EQ(s.client.blob_count(), 1);
}

// The camera comes back at its power-on rate (9600); with the rate on automatic the link
// goes back to the fastest rate after the recovery.
TEST_F(IndiDriver, CameraSwitchedOffAndOnIsFoundAgainAndTheLinkGoesBackToTheFastestRate) {
    start();
    ASSERT_EQ(s.client.number("LINK_BAUD.BAUD"), 57600);
    // A small frame, so that the download at the camera's power-on rate is short.
    s.set_numbers("CCD_FRAME", {{"X", 0}, {"Y", 0}, {"WIDTH", 20}, {"HEIGHT", 10}});
    ASSERT_TRUE(s.client.wait_for([&] { return s.client.number("CCD_FRAME.WIDTH") == 20; }, 5s));
    s.sim.stop();
    ASSERT_TRUE(s.sim.start_again()) << s.sim.error;
    EXPECT_EQ(s.expose(0.1, 60s), IPS_OK) << ::testing::PrintToString(s.client.messages());
    EXPECT_TRUE(s.client.wait_for([&] { return s.client.number("LINK_BAUD.BAUD") == 57600; }, 5s))
        << s.client.number("LINK_BAUD.BAUD");
}

TEST_F(IndiDriver, UploadBothSendsTheFrameAndKeepsItAsANumberedFile) {
    start();
    s.client.sendNewText(DEVICE, "UPLOAD_SETTINGS", "UPLOAD_DIR", s.sim.dir.c_str());
    s.set_switch("UPLOAD_MODE", "UPLOAD_BOTH");
    ASSERT_EQ(s.expose(0.1), IPS_OK);
    ASSERT_EQ(s.expose(0.1), IPS_OK);
    std::ifstream second(s.sim.dir + "/IMAGE_002.fits", std::ios::binary);
    const std::string kept{std::istreambuf_iterator<char>(second), {}};
    EXPECT_EQ(kept, s.client.last_blob());
    EXPECT_TRUE(std::filesystem::exists(s.sim.dir + "/IMAGE_001.fits"));
}

TEST_F(IndiDriver, LocalUploadMakesTheMissingDirectoryAndNamesTheFile) {
    start();
    // As Ekos sets it for a sequence: a directory of the filter under one of the frame type.
    const std::string dir = s.sim.dir + "/Light/Red";
    s.client.sendNewText(DEVICE, "UPLOAD_SETTINGS", "UPLOAD_DIR", dir.c_str());
    s.client.sendNewText(DEVICE, "UPLOAD_SETTINGS", "UPLOAD_PREFIX", "M42_ISO8601_XXX");
    s.set_switch("UPLOAD_MODE", "UPLOAD_LOCAL");
    ASSERT_TRUE(s.client.wait_for([&] { return s.client.state("UPLOAD_MODE") == IPS_OK; }, 5s));
    s.set_number("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", 0.1);
    ASSERT_TRUE(
        s.client.wait_for([&] { return !s.client.text("CCD_FILE_PATH.FILE_PATH").empty(); }, 30s))
        << ::testing::PrintToString(s.client.messages());
    EXPECT_TRUE(s.client.wait_for([&] { return s.client.state("CCD_EXPOSURE") == IPS_OK; }, 5s));
    const std::filesystem::path file = s.client.text("CCD_FILE_PATH.FILE_PATH");
    EXPECT_EQ(file.parent_path(), dir);
    // The placeholders filled: the date and time, then the number.
    const std::string name = file.filename().string();
    EXPECT_EQ(name.find("ISO8601"), std::string::npos) << name;
    EXPECT_EQ(name.rfind("M42_20", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 9), "_001.fits") << name;
    std::ifstream in(file, std::ios::binary);
    const std::string kept{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(read_fits(kept).width, SENSOR_PIXELS);
    EXPECT_EQ(s.client.blob_count(), 0);
}

// A FITS date in UTC ("2026-12-26T09:30:01.234") as a time.
std::chrono::system_clock::time_point fits_date(const std::string& text) {
    std::tm utc{};
    int ms = -1;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%3d", &utc.tm_year, &utc.tm_mon, &utc.tm_mday,
                    &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &ms) != 7) {
        return {};
    }
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return std::chrono::system_clock::from_time_t(timegm(&utc)) + std::chrono::milliseconds(ms);
}

TEST_F(IndiDriver, DateObsIsWhenTheCameraStartedTheExposure) {
    start();
    s.set_numbers("CCD_FRAME", {{"X", 0}, {"Y", 0}, {"WIDTH", 20}, {"HEIGHT", 10}});
    // The exposure asked for during a guide pulse starts once the pulse is over.
    const auto asked = std::chrono::system_clock::now();
    s.set_numbers("TELESCOPE_TIMED_GUIDE_WE", {{"TIMED_GUIDE_E", 1500}, {"TIMED_GUIDE_W", 0}});
    ASSERT_TRUE(s.client.wait_for(
        [&] { return s.client.state("TELESCOPE_TIMED_GUIDE_WE") == IPS_BUSY; }, 2s));
    s.set_number("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", 0.5);
    ASSERT_TRUE(s.client.wait_for(
        [&] { return s.client.state("TELESCOPE_TIMED_GUIDE_WE") != IPS_BUSY; }, 5s));
    const auto pulse_over = std::chrono::system_clock::now();
    ASSERT_TRUE(s.client.wait_for([&] { return s.client.blob_count() == 1; }, 10s));
    const auto arrived = std::chrono::system_clock::now();
    const std::string date = read_fits(s.client.last_blob()).keys.at("DATE-OBS");
    const auto start = fits_date(date);
    ASSERT_NE(start, std::chrono::system_clock::time_point{}) << date;
    EXPECT_GE(start, asked + 1500ms) << date;
    // The client hears of the pulse's end as the camera takes the exposure's first request.
    EXPECT_LT(start, pulse_over + 100ms) << date;
    EXPECT_GT(start, pulse_over - 100ms) << date;
    EXPECT_LE(start + 500ms, arrived) << date;
}

TEST_F(IndiDriver, FastExposureCountGivesThatManyFrames) {
    start();
    s.set_numbers("CCD_FRAME", {{"X", 0}, {"Y", 0}, {"WIDTH", 20}, {"HEIGHT", 10}});
    s.set_switch("CCD_FAST_TOGGLE", "INDI_ENABLED");
    s.set_number("CCD_FAST_COUNT", "FRAMES", 3);
    ASSERT_TRUE(
        s.client.wait_for([&] { return s.client.number("CCD_FAST_COUNT.FRAMES") == 3; }, 5s));
    s.set_number("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", 0.5);
    EXPECT_TRUE(s.client.wait_for([&] { return s.client.blob_count() == 3; }, 30s))
        << ::testing::PrintToString(s.client.messages());
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(s.client.blob_count(), 3);
    EXPECT_EQ(s.client.state("CCD_EXPOSURE"), IPS_OK);
}

TEST_F(IndiDriver, NumbersThatAreNoneOrOutOfRangeAreRefusedWithAMessage) {
    ASSERT_TRUE(s.start({"--relay-log", "DIR/relay.log"})) << s.error;
    const double nan = std::nan("");
    const struct {
        const char* property;
        std::vector<std::pair<const char*, double>> values;
    } cases[] = {
        {"CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", nan}}},
        {"CCD_EXPOSURE", {{"CCD_EXPOSURE_VALUE", 601}}},
        {"TELESCOPE_TIMED_GUIDE_NS", {{"TIMED_GUIDE_N", nan}, {"TIMED_GUIDE_S", 0}}},
        {"TELESCOPE_TIMED_GUIDE_WE", {{"TIMED_GUIDE_E", 0}, {"TIMED_GUIDE_W", HUGE_VAL}}},
        {"CCD_FRAME", {{"X", nan}, {"Y", 0}, {"WIDTH", 20}, {"HEIGHT", 10}}},
        {"CCD_GAIN", {{"GAIN", 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.property) + "." + c.values[0].first + "=" +
                     std::to_string(c.values[0].second));
        const size_t before = s.client.messages().size();
        s.set_numbers(c.property, c.values);
        const auto named = [&] {
            const std::vector<std::string> m = s.client.messages();
            return std::any_of(
                m.begin() + static_cast<long>(std::min(before, m.size())), m.end(),
                [&](const std::string& t) { return t.find(c.property) != std::string::npos; });
        };
        EXPECT_TRUE(s.client.wait_for(
            [&] { return named() && s.client.state(c.property) == IPS_ALERT; }, 5s))
            << ::testing::PrintToString(s.client.messages());
    }
    EXPECT_EQ(s.client.blob_count(), 0);
    EXPECT_EQ(s.client.number("CCD_FRAME.WIDTH"), SENSOR_PIXELS);
    s.stop_server();
    s.sim.stop();
    EXPECT_TRUE(relay_closures(s).empty());
}

// Every definition indiserver passes on to a new client for one getProperties: the names of
// the vectors defined, as many times as each was.
std::map<std::string, int> definitions_for_a_new_client(int port) {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    std::map<std::string, int> seen;
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(sock);
        return seen;
    }
    const std::string ask = "<getProperties version='1.7'/>\n";
    if (write(sock, ask.data(), ask.size()) != static_cast<ssize_t>(ask.size())) {
        close(sock);
        return seen;
    }
    // Until the server has been quiet for a second.
    std::string xml;
    timeval quiet{1, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof quiet);
    char buffer[65536];
    for (ssize_t n; (n = read(sock, buffer, sizeof buffer)) > 0;) {
        xml.append(buffer, static_cast<size_t>(n));
    }
    close(sock);
    const std::regex definition(R"re(<def\w+Vector[^>]*?\sname="([^"]+)")re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), definition);
         it != std::sregex_iterator(); ++it) {
        ++seen[(*it)[1]];
    }
    return seen;
}

TEST_F(IndiDriver, EachPropertyIsDefinedOnceForAClient) {
    start();
    const std::map<std::string, int> seen = definitions_for_a_new_client(s.port);
    ASSERT_TRUE(seen.count("DEVICE_PORT") != 0 && seen.count("CCD_EXPOSURE") != 0)
        << ::testing::PrintToString(seen);
    for (const auto& [name, times] : seen) {
        EXPECT_EQ(times, 1) << name;
    }
}

// The A/D window and the control words of the exposures that the simulator's request log
// holds, as "top bottom" and "low high" in hex.
struct CameraRegisters {
    std::vector<std::string> adc_windows;
    std::vector<std::string> control_words;
};

CameraRegisters registers_sent(const IndiSession& s) {
    std::ifstream in(s.sim.dir + "/requests.log");
    CameraRegisters sent;
    std::string line;
    while (std::getline(in, line)) {
        unsigned kind = 0, size = 0, one = 0, command = 0, zero = 0, a = 0, b = 0;
        if (std::sscanf(line.c_str(), "%x %x %x %x %x %x %x", &kind, &size, &one, &command, &zero,
                        &a, &b) != 7 ||
            kind != 0x01 || size != 0x05) {
            continue;
        }
        char text[8];
        std::snprintf(text, sizeof text, "%02X %02X", a, b);
        if (command == 0x35) {
            sent.adc_windows.emplace_back(text);
        } else if (command == 0x2E) {
            sent.control_words.emplace_back(text);
        }
    }
    return sent;
}

TEST_F(IndiDriver, GainOffsetAntiBloomingAndDarkSubtractionReachTheCamera) {
    ASSERT_TRUE(s.start({"--request-log", "DIR/requests.log"})) << s.error;
    ASSERT_TRUE(s.client.wait_for([&] { return s.client.has("CCD_GAIN"); }, 5s));
    s.set_numbers("CCD_FRAME", {{"X", 0}, {"Y", 0}, {"WIDTH", 20}, {"HEIGHT", 10}});
    // At 1x the baseline is 0 whatever is asked, as the Camera Setup stores it; the one asked
    // for counts once the gain leaves room for it, and is kept below the window's top.
    const struct {
        int gain;
        int offset;
        int shown;
        const char* window; // top, bottom
    } cases[] = {
        {1, 50, 0, "FF 00"},
        {2, 50, 50, "B1 32"}, // 128 levels from 50
        {4, 200, 192, "FF C0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("gain " + std::to_string(c.gain) + " offset " + std::to_string(c.offset));
        s.set_number("CCD_OFFSET", "OFFSET", c.offset);
        s.set_number("CCD_GAIN", "GAIN", c.gain);
        ASSERT_TRUE(s.client.wait_for(
            [&] {
                return s.client.number("CCD_GAIN.GAIN") == c.gain &&
                       s.client.number("CCD_OFFSET.OFFSET") == c.shown;
            },
            5s));
        ASSERT_EQ(s.expose(0.1), IPS_OK);
        EXPECT_EQ(registers_sent(s).adc_windows.back(), c.window);
        const FitsImage image = read_fits(s.client.last_blob());
        EXPECT_EQ(fits_number(image, "GAIN"), c.gain);
        EXPECT_EQ(fits_number(image, "OFFSET"), c.shown);
    }
    // The gate in the control word's high byte (0x40), the dark subtraction as the step after
    // the exposure (low byte 0x04).
    s.set_switch("CCD_ANTI_BLOOMING", "INDI_ENABLED");
    s.set_switch("CCD_DARK_SUBTRACT", "INDI_ENABLED");
    ASSERT_TRUE(
        s.client.wait_for([&] { return s.client.state("CCD_DARK_SUBTRACT") == IPS_OK; }, 5s));
    const size_t before = registers_sent(s).control_words.size();
    ASSERT_EQ(s.expose(0.1), IPS_OK);
    const std::vector<std::string> words = registers_sent(s).control_words;
    const std::vector<std::string> exposure(words.begin() + static_cast<long>(before), words.end());
    EXPECT_EQ(exposure, (std::vector<std::string>{"E2 60", "C6 60"}));
    const FitsImage image = read_fits(s.client.last_blob());
    EXPECT_EQ(image.keys.at("ANTIBLOM"), "T");
    EXPECT_EQ(image.keys.at("DARKSUB"), "T");
}

TEST_F(IndiDriver, FixedRateIsTheLinksRate) {
    start("LINK_19200");
    EXPECT_EQ(s.client.number("LINK_BAUD.BAUD"), 19200);
    EXPECT_EQ(s.expose(0.1), IPS_OK);
}

// The camera behind a USB serial adapter at FTDI's default latency: Connect says so, once.
TEST(IndiDriverOnAnAdapter, ConnectSaysOnceThatTheAdapterHoldsTheReplies) {
    IndiSession s;
    ASSERT_TRUE(s.start({"--adapter-latency", "16"}, "LINK_57600")) << s.error;
    const auto said = [&] {
        const std::vector<std::string> m = s.client.messages();
        return std::count_if(m.begin(), m.end(), [](const std::string& text) {
            return text.find("The serial adapter adds about 1") != std::string::npos &&
                   text.find(" ms to each reply; see the README.") != std::string::npos;
        });
    };
    EXPECT_TRUE(s.client.wait_for([&] { return said() > 0; }, 5s))
        << ::testing::PrintToString(s.client.messages());
    EXPECT_EQ(s.expose(0.1), IPS_OK);
    EXPECT_EQ(said(), 1) << ::testing::PrintToString(s.client.messages());
}

TEST(IndiDriverWithoutCamera, ConnectAlertsWithTheProgramsText) {
    IndiSession s;
    ASSERT_FALSE(s.start({"--camera-off"}));
    EXPECT_EQ(s.client.state("CONNECTION"), IPS_ALERT);
    EXPECT_TRUE(s.client.message_seen(
        "No camera could be found.  Please make sure it is connected to the correct COM port."))
        << ::testing::PrintToString(s.client.messages());
}

TEST_F(IndiDriver, APortThatDoesNotOpenIsNamedWithWhyAtEveryTry) {
    start();
    const int connected = s.client.updates("CONNECTION");
    s.set_switch("CONNECTION", "DISCONNECT");
    ASSERT_TRUE(s.client.wait_for(
        [&] { return s.client.updates("CONNECTION") > connected && !s.client.has("LINK_BAUD"); },
        5s));
    // Another program holds the camera's port, as the driver itself holds it.
    const int holder = open(s.sim.link_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const struct {
        std::string port;
        std::string why;
    } cases[] = {
        {s.sim.link_path, "Device or resource busy; another program holds it"},
        {s.sim.dir + "/no-such-port", "No such file or directory; check DEVICE_PORT"},
    };
    for (const auto& c : cases) {
        s.client.sendNewText(DEVICE, "DEVICE_PORT", "PORT", c.port.c_str());
        const std::string said = "The port " + c.port + " could not be opened: " + c.why + ".";
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const size_t before = s.client.messages().size();
            EXPECT_FALSE(s.connect());
            EXPECT_EQ(s.client.state("CONNECTION"), IPS_ALERT);
            const std::vector<std::string> m = s.client.messages();
            EXPECT_TRUE(std::any_of(
                m.begin() + static_cast<long>(before), m.end(),
                [&](const std::string& t) { return t.find(said) != std::string::npos; }))
                << "try " << attempt << ": " << ::testing::PrintToString(m);
        }
    }
    close(holder);
    // Let go, the port opens at the next Connect.
    s.client.sendNewText(DEVICE, "DEVICE_PORT", "PORT", s.sim.link_path.c_str());
    EXPECT_TRUE(s.connect()) << ::testing::PrintToString(s.client.messages());
}

} // namespace
