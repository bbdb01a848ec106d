/*
 * Runs line decoding, image download and exposures against a scripted camera that peer_install
 * puts on the serial link. A test sets the camera's registers, status, pixels or replies, calls
 * the code under test, and then checks the returned result, the packets kept in test_camera.sent
 * and the pixels that a sink received or that reached ImageBuffer. The camera, settings, keyboard
 * and image are shared globals, so the fixture sets up the camera and the image again for every
 * test, and a test with several rounds must clear what the round before left.
 */
#include "app/program_camera.h"
#include "camera/download.h"
#include "camera/exposure.h"
#include "camera/line_decode.h"
#include "camera/reply_readers.h"
#include "camera/serial_port.h"
#include "camera_test_peer.h"
#include "core/app.h"
#include "core/data_buffer.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "core/timing.h"
#include "core/track_box.h"
#include "display/screen_geometry.h"
#include "focus/focus_lines.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Every pixel of the test frame differs from its neighbours: a skipped, swapped or
// shifted pixel shows.
uint8_t frame_pixel(int line, int x) { return static_cast<uint8_t>(line * 7 + x * 3 + (x / 5)); }

// Serves both sides of the comparison: SetUp makes it the camera's pixel source, and the tests
// call it for the expected values. Columns are counted in the whole frame, so first = 48 starts
// with the pixel of column 48, not with that of column 0.
Bytes frame_line(int line, int first, int width) {
    Bytes b;
    for (int x = first; x < first + width; ++x) {
        b.push_back(frame_pixel(line, x));
    }
    return b;
}

// A sink that keeps what the download gave it: the frame it began and each line in order.
struct RecordedLines {
    // Counted rather than flagged, so that a second call of begin in one download would show.
    int begun = 0;
    LineDownload frame;
    // Grows together with lines: entry i of both comes from the same call, so a test can check the
    // number and the pixels separately.
    std::vector<int> numbers;
    std::vector<Bytes> lines;

    // Static, because the sink carries a plain context pointer beside its callbacks; the cast gets
    // the object back from it.
    static void begin(void* context, const LineDownload& f) {
        auto& r = *static_cast<RecordedLines*>(context);
        ++r.begun;
        r.frame = f;
    }
    // Copies the pixels out of the caller's buffer, so the record does not depend on what happens
    // to that buffer after the call.
    static void line(void* context, int n, const uint8_t* pixels, int count) {
        auto& r = *static_cast<RecordedLines*>(context);
        r.numbers.push_back(n);
        r.lines.emplace_back(pixels, pixels + count);
    }
    // The sink points back at this object, which must therefore stay in place and outlive every
    // download that uses the sink.
    LineSink sink() { return {.context = this, .begin = begin, .line = line}; }
};

// The sink refers to the lines passed in, not to a copy. With half_frame_lines at 165, a
// half-height frame is asked for with as many lines as a full one.
DownloadRequest whole_frame_to(RecordedLines& lines) {
    return {
        .whole_frame = true, .half_frame_lines = 165, .show_progress = true, .sink = lines.sink()};
}

const uint8_t* image_row(int y) { return ImageBuffer + y * IMAGE_WIDTH; }

class CameraDownload : public ::testing::Test {
  protected:
    // The image is filled with 0xEE as a mark for "not written": tests look for it just beyond a
    // stored line to prove that nothing spilled over.
    void SetUp() override {
        peer_install();
        test_camera.line_pixels = frame_line;
        std::memset(ImageBuffer, 0xEE, IMAGE_PIXELS);
    }
    void TearDown() override { peer_uninstall(); }
};

// The first byte is a pixel; after it each 4-bit code, low half of the byte first, is a signed
// step, and 8 announces a literal pixel. In the worked example 0x64 gives 100, 0x21 adds 1 and
// then 2 (101, 103), the F of 0x8F subtracts 1 (102), its 8 takes 0x0A as it is (10), and the 3 of
// 0x03 gives 13. A literal is also read low half first, so in the escape cut short the 5 is its
// low half and the absent high half counts as 0.
TEST(LineDecode, DeltaCodesEscapesAndTheBoundsOfTheData) {
    struct Case {
        const char* rule;
        Bytes data;
        int count;
        Bytes pixels;
    };
    const Case cases[] = {
        {"the worked example", {0x64, 0x21, 0x8F, 0x0A, 0x03}, 6, {100, 101, 103, 102, 10, 13}},
        {"sums wrap at 8 bits", {0xFE, 0x97}, 3, {0xFE, 0x05, 0xFE}},
        {"codes left in the last byte are ignored", {0x10, 0x11}, 2, {0x10, 0x11}},
        {"missing codes repeat the last pixel", {0x10, 0x03}, 5, {0x10, 0x13, 0x13, 0x13, 0x13}},
        {"escape cut short", {0x10, 0x58}, 3, {0x10, 0x05, 0x05}},
        {"no data at all", {}, 3, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t out[LINE_PIXELS_MAX] = {};
        // The count of pixels wanted is passed apart from the count of data bytes, because either
        // may run out first: spare codes are dropped, and absent ones are made up from the last
        // pixel.
        decode_line_data(c.data.data(), static_cast<int>(c.data.size()), c.count, out);
        EXPECT_EQ(Bytes(out, out + c.count), c.pixels) << c.rule;
    }
}

TEST_F(CameraDownload, FullDownloadGivesTheCamerasFrameToTheSinkLineByLine) {
    RecordedLines got;
    const DownloadResult result = download_image(whole_frame_to(got));
    EXPECT_EQ(result.error, CAMERA_NO_ERROR);
    EXPECT_EQ(result.lines, 165);
    // One request for each line: a retry would raise this count even if the pixels came out right.
    EXPECT_EQ(count_line_requests(), 165);
    EXPECT_EQ(got.begun, 1);
    EXPECT_EQ(got.frame.window.line_count, 165);
    EXPECT_EQ(got.frame.window.width, 192);
    // Must stop the test on failure, because the loop below indexes both vectors without checking
    // their size.
    ASSERT_EQ(got.lines.size(), 165u);
    for (int y = 0; y < IMAGE_LINES; ++y) {
        ASSERT_EQ(got.numbers[y], y);
        ASSERT_EQ(got.lines[y], frame_line(y, 0, 192)) << y;
    }
    EXPECT_EQ(image_row(3)[7], 0xEE); // the image in memory is the program's sink, not this
}

TEST_F(CameraDownload, TheRecordTakesTheCamerasTimeTheStampAndTheTelescope) {
    // Low byte first: 0x2C + 0x01 * 256 = 300 hundredths, chosen to differ from the 250 asked for
    // so that the record shows which of the two was used.
    test_camera.registers[0x30] = {0x2C, 0x01};
    test_camera.registers[0x35] = {127, 0}; // the A/D window of 2x
    plat_fake_set_date({1994, 3, 5});
    plat_fake_set_time({7, 8, 9, 0});
    start_date_watch();
    DataBuffer record;
    // The old name and the zoom flag are set beforehand, so that the checks below prove they are
    // cleared and not merely left empty.
    std::strcpy(record.name, "OLD.IMG");
    record.zoomed = 1;
    const ImageRecordRequest request = {.status = 0x80,
                                        .asked_hundredths = 250,
                                        .cal_factor = 10000.0f,
                                        .focal_length = 80.0f,
                                        .area = 2.0f};
    finish_image(request, record);
    EXPECT_EQ(record.data_present, 1);
    EXPECT_EQ(record.new_data, 1);
    EXPECT_EQ(record.modified, 1);
    EXPECT_EQ(record.exposure_time, 300);
    // The calibration factor times the window, 10000 * 2, and then that times the area of 2.0 for
    // response_area, 40000.
    EXPECT_FLOAT_EQ(record.response, 20000.0f);
    EXPECT_FLOAT_EQ(record.response_area, 40000.0f);
    EXPECT_FLOAT_EQ(record.focal_length, 80.0f);
    EXPECT_FLOAT_EQ(record.aperture_area, 2.0f);
    EXPECT_STREQ(record.note, "Picture taken 03/05/94 at 07:08:09");
    EXPECT_STREQ(record.name, "");
    EXPECT_EQ(record.zoomed, 0);
    // A camera that does not say its time leaves the time asked for.
    camera_link.desired_rate = RATE_9600;
    // With the camera silent its A/D window is unknown too, so the response falls back to the bare
    // factor of 10000. The set rate chosen above keeps the failing queries from starting a search
    // through the baud rates.
    test_camera.powered = false;
    finish_image(request, record);
    EXPECT_EQ(record.exposure_time, 250);
    EXPECT_FLOAT_EQ(record.response, 10000.0f);
}

TEST_F(CameraDownload, RawLinesAreGivenAsTheyCame) {
    // Pixels far apart compress worse than raw: the camera sends them as they are.
    test_camera.line_pixels = [](int line, int, int width) {
        Bytes b;
        for (int x = 0; x < width; ++x) {
            b.push_back(static_cast<uint8_t>((x * 97 + line) & 0xFF));
        }
        return b;
    };
    RecordedLines got;
    EXPECT_EQ(download_image(whole_frame_to(got)).error, CAMERA_NO_ERROR);
    EXPECT_EQ(got.lines[3][1], 100);
    EXPECT_EQ(got.lines[3][2], 197);
}

TEST_F(CameraDownload, HalfFrameCountsAllLinesAtOnceAndEightyThreeLineByLine) {
    test_camera.status = 0x00; // the camera holds a half-height frame
    RecordedLines got;
    const DownloadResult whole = download_image(whole_frame_to(got));
    EXPECT_EQ(whole.error, CAMERA_NO_ERROR);
    EXPECT_EQ(whole.frame.status, 0x00);
    EXPECT_TRUE(half_height_frame(whole.frame.status));
    EXPECT_EQ(count_line_requests(), 165);
    // The camera still holds the same half-height frame; only the half_frame_lines of the request
    // differs, and it alone decides whether the window has 165 lines or 83.
    const DownloadResult by_line = begin_line_download({.half_frame_lines = HALF_FRAME_LINES});
    EXPECT_EQ(by_line.error, CAMERA_NO_ERROR);
    EXPECT_EQ(by_line.frame.window.line_count, 83);
}

TEST_F(CameraDownload, FailureOrEscStopsTheDownloadAfterTheCurrentLine) {
    int lines = 0;
    test_camera.override_reply = [&](const Bytes& p, std::vector<PeerByte>& reply) {
        // Line requests are the two-byte packets. The Esc is pushed before the tenth reply is
        // made, so it is already waiting while that line comes in, and yet the line is completed
        // and reaches the sink.
        if (p.size() == 2 && ++lines == 10) {
            kbd_push(KEY_ESC, 1);
        }
        reply = camera_reply(p);
        return true;
    };
    RecordedLines got;
    DownloadResult result = download_image(whole_frame_to(got));
    EXPECT_EQ(result.error, CAMERA_USER_ABORT);
    EXPECT_EQ(result.lines, 10);
    EXPECT_EQ(count_line_requests(), 10); // stopped after the current line
    EXPECT_EQ(got.lines.size(), 10u);
    // The download only looks at the Esc and leaves it in the queue for its caller.
    EXPECT_EQ(escape_pending(), 1);
    // The Esc still waiting from the first half would otherwise stop the second download as well.
    kbd_reset();

    // At a set rate a time-out is final; in automatic mode the link would first try to find the
    // camera again.
    camera_link.desired_rate = RATE_9600;
    lines = 0;
    test_camera.override_reply = [&](const Bytes& p, std::vector<PeerByte>& reply) {
        // The comparison is >= because retries are counted too: the twentieth line is asked for
        // several times, and each of those requests must stay unanswered.
        if (p.size() == 2 && ++lines >= 20) {
            return true; // silence from line 20 on
        }
        reply = camera_reply(p);
        return true;
    };
    result = download_image(whole_frame_to(got));
    EXPECT_EQ(result.error, CAMERA_TIME_OUT);
    // Counts completed lines only, so the line that timed out is not among them.
    EXPECT_EQ(result.lines, 19);
}

TEST_F(CameraDownload, AWindowIsReadOutAndItsLinesNumberedFromItsTop) {
    RecordedLines got;
    // The window is given as first line, first column, number of lines and width. Starting it
    // sends just the columns to the camera, 48 and 96 in registers 0x32 and 0x33; the lines are
    // picked one at a time by their requests.
    const DownloadResult start =
        begin_line_download({.whole_frame = false, .window = {40, 48, 83, 96}, .sink = got.sink()});
    EXPECT_EQ(start.error, CAMERA_NO_ERROR);
    EXPECT_EQ(got.begun, 1);
    EXPECT_EQ(test_camera.registers[0x32], (Bytes{48}));
    EXPECT_EQ(test_camera.registers[0x33], (Bytes{96}));
    for (int n = 0; n < 83; ++n) {
        ASSERT_EQ(download_line(start.frame, n, got.sink()), CAMERA_NO_ERROR);
    }
    // The last line of the window is 40 + 82 = 122 in the frame. A request carries that number
    // plus 0x40, which is 186, in two equal bytes.
    EXPECT_EQ(test_camera.sent.back().bytes, (Bytes{40 + 82 + 0x40, 40 + 82 + 0x40}));
    EXPECT_EQ(got.numbers[5], 5);
    EXPECT_EQ(got.lines[5], frame_line(45, 48, 96));
}

// The Grab command's sink: the image in memory, absent while the lines come in.
TEST_F(CameraDownload, GrabFillsTheImageAndAHalfFrameLeavesItsLowerLinesCleared) {
    settings.Imaging_time = 250;
    test_camera.registers[0x30] = {0x2C, 0x01};
    // Set to 1 first so that the failing grab at the end has something to take away.
    data_buffer.data_present = 1;
    EXPECT_EQ(grab_image(), CAMERA_NO_ERROR);
    for (int y = 0; y < IMAGE_LINES; ++y) {
        ASSERT_EQ(Bytes(image_row(y), image_row(y) + 192), frame_line(y, 0, 192)) << y;
    }
    EXPECT_EQ(data_buffer.data_present, 1);
    EXPECT_EQ(data_buffer.exposure_time, 300);

    test_camera.status = 0x00; // the camera holds a half-height frame
    EXPECT_EQ(grab_image(), CAMERA_NO_ERROR);
    EXPECT_EQ(image_row(81)[5], frame_pixel(81, 5));
    // The grab before filled these rows with a full frame, so zeros here show that the image was
    // cleared and not just left alone below the half frame.
    for (int y = 82; y < IMAGE_LINES; ++y) {
        ASSERT_EQ(Bytes(image_row(y), image_row(y) + 192), Bytes(192, 0)) << y;
    }

    // A download that fails leaves the image marked absent.
    camera_link.desired_rate = RATE_9600;
    int lines = 0;
    test_camera.override_reply = [&](const Bytes& p, std::vector<PeerByte>& reply) {
        if (p.size() == 2 && ++lines >= 20) {
            return true;
        }
        reply = camera_reply(p);
        return true;
    };
    // The grab breaks off partway. The rows already received may differ from the old picture, so
    // data_present has to be 0 even though the previous grab had left a complete image.
    EXPECT_EQ(grab_image(), CAMERA_TIME_OUT);
    EXPECT_EQ(data_buffer.data_present, 0);
}

// Focus mode's sink: the line marker, the zoom and the guiding box copy.
class LineStore : public CameraDownload {};

// Line n goes to row 2n and its pixel k to column 2k. An odd column is the rounded mean of its two
// neighbours, and the last column, having no right neighbour, repeats column 190.
TEST_F(LineStore, LowResolutionLinesAreWidenedAndTheLineBetweenFilled) {
    settings.Focus_frame_mode = FRAME_LOW_RES;
    store_focus_line(0, Bytes(96, 50).data(), 96);
    Bytes ramp;
    for (int k = 0; k < 96; ++k) {
        ramp.push_back(static_cast<uint8_t>(100 + k));
    }
    store_focus_line(1, ramp.data(), 96);
    EXPECT_EQ(Bytes(image_row(0), image_row(0) + 192), Bytes(192, 50));
    EXPECT_EQ(image_row(2)[0], 100);
    EXPECT_EQ(image_row(2)[1], 101); // (100 + 101 + 1) / 2
    EXPECT_EQ(image_row(2)[3], 102);
    EXPECT_EQ(image_row(2)[190], 195);
    EXPECT_EQ(image_row(2)[191], 195);
    EXPECT_EQ(image_row(1)[0], 75);
    EXPECT_EQ(image_row(1)[1], 76); // (50 + 101 + 1) / 2
    // The last of the 83 lines lands on row 2 * 82 = 164.
    store_focus_line(82, Bytes(96, 100).data(), 96);
    EXPECT_EQ(image_row(164)[7], 100);
}

TEST_F(LineStore, TrackBoxGetsACrosshairMarkerAndAutoTrackFillsTheGuidingBox) {
    settings.Focus_frame_mode = FRAME_AUTOTRACK;
    settings.Focus_zoom = 0;
    settings.Contrast_background = 20;
    // The threshold is the background plus half the range, 20 + 100 / 2. A marked pixel below it
    // turns white and a brighter one black, so the crosshair stands out on either.
    settings.Contrast_range = 100; // marker threshold 70
    focus.focus_state = FocusAutoTrackLocated;
    Bytes pixels;
    for (int x = 0; x < 33; ++x) {
        pixels.push_back(static_cast<uint8_t>(x < 16 ? 10 : 200));
    }
    // One below the threshold, in the column of the crosshair's upright arm.
    pixels[16] = 69;
    store_focus_line(3, pixels.data(), 33);
    EXPECT_EQ(image_row(3)[15], 10);
    EXPECT_EQ(image_row(3)[16], 255); // below the threshold: white
    EXPECT_EQ(image_row(3)[17], 200);
    // The box is 33 pixels wide, so column 33 must keep its fill value.
    EXPECT_EQ(image_row(3)[33], 0xEE);
    // The guiding box gets the pixels as the camera sent them; the marker would spoil any
    // measurement made on it.
    EXPECT_EQ(Bytes(track_state.box[3], track_state.box[3] + 33), pixels); // unmarked
    store_focus_line(14, pixels.data(), 33);
    EXPECT_EQ(image_row(14)[0], 255);
    EXPECT_EQ(image_row(14)[32], 0); // the whole line is marked
    EXPECT_EQ(Bytes(track_state.box[14], track_state.box[14] + 33), pixels);

    focus.focus_state = FocusTrackLocated; // the track box has no guiding box
    // Cleared so that a copy would show: pixel 20 is 200 in the line stored next. The frame mode
    // is still FRAME_AUTOTRACK, so the focus state alone makes the difference.
    std::memset(track_state.box, 0, sizeof track_state.box);
    store_focus_line(5, pixels.data(), 33);
    EXPECT_EQ(track_state.box[5][20], 0);
    EXPECT_EQ(image_row(5)[16], 255);
}

TEST_F(LineStore, ZoomedBoxIsInterpolatedFourTimesWithTheMarker) {
    settings.Focus_frame_mode = FRAME_TRACK;
    settings.Focus_zoom = 1;
    settings.Contrast_background = 0;
    settings.Contrast_range = 255; // threshold 128
    focus.focus_state = FocusTrackLocated;
    Bytes a(33, 0);
    Bytes b(33, 0);
    for (int x = 0; x < 33; ++x) {
        a[x] = static_cast<uint8_t>(4 * x);
        b[x] = static_cast<uint8_t>(200 - 4 * x);
    }
    store_focus_line(13, a.data(), 33);
    store_focus_line(14, b.data(), 33);
    const uint8_t* l52 = image_row(52);
    EXPECT_EQ(l52[0], 0);
    EXPECT_EQ(l52[1], 1); // (3 * 0 + 4) / 4
    EXPECT_EQ(l52[2], 2);
    EXPECT_EQ(l52[3], 3);
    EXPECT_EQ(l52[128], 128);
    EXPECT_EQ(l52[64], 255); // marked: 64 < 128
    const uint8_t* l56 = image_row(56);
    EXPECT_EQ(l56[0], 200);
    EXPECT_EQ(l56[128], 72);
    EXPECT_EQ(l56[64], 0); // marked: 136 is bright
    // Between: a quarter, half and three quarters of the way down, from the marked pixels.
    EXPECT_EQ(image_row(53)[64], (3 * 255 + 0) / 4);
    EXPECT_EQ(image_row(55)[64], (255 + 3 * 0) / 4);
    EXPECT_EQ(image_row(55)[0], (0 + 3 * 200) / 4);
    EXPECT_EQ(image_row(54)[10], 100); // (8 + 192) / 2, not marked
    // The arm through the centre is on line 53: 50 there is dark and turns white; pixel 64
    // keeps its interpolated value.
    EXPECT_EQ(image_row(53)[0], 255);
    EXPECT_EQ(image_row(54)[0], 100); // (0 + 200) / 2, not on the arm
    // 33 pixels zoomed four times end at column 4 * 32 = 128; column 129 is outside the box.
    EXPECT_EQ(image_row(53)[129], 0xEE);

    // On the colour CGA screen the arm is one line lower.
    screen_geometry.display_kind = VideoCga;
    settings.Color_display = 1;
    store_focus_line(14, b.data(), 33);
    EXPECT_EQ(image_row(53)[0], 50);
    EXPECT_EQ(image_row(54)[0], 255);
    // The geometry is a global, and the CGA setting would otherwise reach the tests that run
    // later.
    screen_geometry = {};
}

TEST_F(LineStore, TheFocusWindowLandsAtTheTopLeftAndThePeakSearchFindsItsBrightestPixel) {
    settings.Focus_frame_mode = FRAME_QUARTER;
    focus.focus_state = FocusQuarterLocated;
    const DownloadResult start = begin_line_download(
        {.whole_frame = false, .window = {40, 48, 83, 96}, .sink = FOCUS_LINE_SINK});
    ASSERT_EQ(start.error, CAMERA_NO_ERROR);
    // Has to come before the first line, since the search works on each line as the sink stores it
    // and not on the finished image.
    start_line_peak_search();
    for (int n = 0; n < 83; ++n) {
        ASSERT_EQ(download_line(start.frame, n, FOCUS_LINE_SINK), CAMERA_NO_ERROR);
    }
    EXPECT_EQ(Bytes(image_row(5), image_row(5) + 96), frame_line(45, 48, 96));
    EXPECT_EQ(image_row(5)[96], 0xEE); // beyond the window: untouched
    // The first of equal maxima.
    uint8_t best = 0;
    int best_x = 0, best_line = 0;
    for (int n = 0; n < 83; ++n) {
        for (int x = 0; x < 96; ++x) {
            // The strict comparison keeps the first of several equal pixels. The expected place is
            // worked out from the pixel formula, with line and column counted from the window's
            // corner as the search reports them.
            if (frame_pixel(40 + n, 48 + x) > best) {
                best = frame_pixel(40 + n, 48 + x);
                best_x = x;
                best_line = n;
            }
        }
    }
    EXPECT_EQ(line_peak_search.found.value, best);
    EXPECT_EQ(line_peak_search.found.x, best_x);
    EXPECT_EQ(line_peak_search.found.line, best_line);
}

class Exposure : public CameraDownload {};

// An exposure as the menu takes it: with its status lines and countdown.
ExposureRequest menu_exposure(uint16_t hundredths) {
    return {.hundredths = hundredths, .show_progress = true};
}

// The camera is first asked when its exposure time is over by the host clock (not a second
// early, nor 4.4 % late as 19 ticks to the second would have it: 25 s after 600 s), then
// until it is ready.
TEST_F(Exposure, StatusIsFirstAskedWhenTheExposureTimeIsOverThenUntilReadyAndTheDarkStepRuns) {
    // 3 seconds and 10 minutes: an error that grows with the exposure time stays hidden in the
    // short one and shows in the long one.
    for (const uint16_t hundredths : {300, 60000}) {
        test_camera.sent.clear();
        ExposureRequest exposure = menu_exposure(hundredths);
        exposure.options.dark_subtract = 1;
        test_camera.busy_bits = 0x30;
        // Three busy answers and then a ready one make at least the four status queries required
        // below.
        test_camera.busy_status_replies = 3;
        EXPECT_EQ(take_exposure(exposure), CAMERA_NO_ERROR) << hundredths;
        std::vector<uint64_t> status_us;
        for (const SentPacket& s : test_camera.sent) {
            // 0x02 opens a query and byte 3 is the register asked for, so these are the reads of
            // the status register and not the writes to it.
            if (s.bytes[0] == 0x02 && s.bytes[3] == 0x2E) {
                status_us.push_back(s.at_us);
            }
        }
        ASSERT_GE(status_us.size(), 4u) << hundredths;
        // Two other packets go out before the one that starts the exposure.
        const uint64_t start_us = test_camera.sent[2].at_us; // the start of the exposure
        const uint64_t over_us = hundredths * 10000u;
        EXPECT_GE(status_us[0] - start_us, over_us) << hundredths;
        // and the start's own exchange
        EXPECT_LE(status_us[0] - start_us, over_us + 20000u) << hundredths;
        // Then the dark-subtract step: the control word with its bit, and its status queries.
        EXPECT_EQ(test_camera.registers[0x2E], (Bytes{0xC6, 0x20})) << hundredths;
    }
}

TEST_F(Exposure, TheStepsAfterTheExposureAreTheOnesItsRequestAsksFor) {
    struct Case {
        const char* rule;
        int16_t dark_subtract;
        bool low_resolution, half_frame;
        Bytes step_words; // the low bytes of the control words after the start
    };
    const Case cases[] = {
        {"none", 0, false, false, {}},
        {"dark subtraction", 1, false, false, {0xC6}},
        {"the low-resolution step", 0, true, false, {0xCA}},
        {"both, dark subtraction first", 1, true, false, {0xC6, 0xCA}},
        {"the steps of a half frame say so too", 1, false, true, {0x46}},
    };
    for (const Case& c : cases) {
        // All cases share one fixture, so the packets of the case before must go, or its words
        // would be counted again.
        test_camera.sent.clear();
        ExposureRequest exposure = {
            .hundredths = 20, .half_frame = c.half_frame, .low_resolution = c.low_resolution};
        exposure.options.dark_subtract = c.dark_subtract;
        EXPECT_EQ(take_exposure(exposure), CAMERA_NO_ERROR) << c.rule;
        Bytes words;
        for (const SentPacket& s : test_camera.sent) {
            // Picks the eight-byte packets that write two data bytes to register 0x2E; byte 5 is
            // the low data byte. The word that starts an exposure has bit 0x20 set and is passed
            // over, which leaves just the steps. A half frame clears bit 0x80: 0xC6 becomes 0x46.
            if (s.bytes.size() == 8 && s.bytes[3] == 0x2E && (s.bytes[5] & 0x20) == 0) {
                words.push_back(s.bytes[5]);
            }
        }
        EXPECT_EQ(words, c.step_words) << c.rule;
    }
}

// A front end that keeps the first screen showing a countdown.
std::string countdown_screen;
void keep_countdown_screen(uint32_t, bool) {
    // Keeps the first matching screen only, since the time left falls with each later update and
    // the test wants the starting value.
    if (countdown_screen.empty() && con_dump_text().find("Time left:") != std::string::npos) {
        countdown_screen = con_dump_text();
    }
}
const FrontEnd countdown_spy = {"spy",   nullptr, nullptr, nullptr, keep_countdown_screen,
                                nullptr, nullptr};

TEST_F(Exposure, ThreeSecondsAndMoreAreCountedDownInABox) {
    frontend_install(&countdown_spy);
    // The two sides of the limit: 2.99 seconds shows no box, 3.00 does.
    for (int32_t t : {299, 300}) {
        // Must be emptied for each round, because the spy never replaces a screen it already
        // holds.
        countdown_screen.clear();
        EXPECT_EQ(take_exposure(menu_exposure(static_cast<uint16_t>(t))), CAMERA_NO_ERROR);
        EXPECT_EQ(countdown_screen.empty(), t == 299) << t;
    }
    EXPECT_NE(countdown_screen.find("Starting a 3.00 second exposure."), std::string::npos);
    EXPECT_NE(countdown_screen.find("Time left:  0:03"), std::string::npos) << countdown_screen;
    EXPECT_NE(con_dump_text().find("Processing complete."), std::string::npos);
}

TEST_F(Exposure, CameraThatNeverFinishesTimesOutEighteenTicksLate) {
    test_camera.busy_bits = 0x10;
    // Far more busy answers than the wait can use up, so it is the time limit that ends it.
    test_camera.busy_status_replies = 1000000;
    const uint32_t start = tick_count();
    EXPECT_EQ(take_exposure(menu_exposure(500)), CAMERA_EXPOSURE_TIME_OUT);
    const uint32_t took = tick_count() - start;
    // 95 is 5 seconds at 19 ticks each; the camera then gets 18 ticks more. The upper bound leaves
    // 3 ticks for the exchanges themselves.
    EXPECT_GE(took, 95u + 18u);
    EXPECT_LE(took, 95u + 21u);
}

TEST_F(Exposure, EscDuringTheCountdownAbortsWithoutProcessingAndLeavesTheKey) {
    // Esc breaks the exposure off wherever it is among the waiting keys; only the Esc is
    // left waiting.
    for (const char* script : {"busy key Esc\n", "busy text  \\e\\e\n", "busy key Up Esc Down\n"}) {
        // Each script needs a fresh camera, key queue and clock: the limit on tick_count() at the
        // end of the loop counts from SetUp.
        TearDown();
        SetUp();
        ExposureRequest exposure = menu_exposure(1000);
        exposure.options.dark_subtract = 1;
        headless_set_script(script);
        EXPECT_EQ(take_exposure(exposure), CAMERA_USER_ABORT) << script;
        // The keys around the Esc are gone, and of two Escs one remains for the caller to find.
        EXPECT_EQ(kbd_queued(), 1) << script;
        EXPECT_EQ(escape_pending(), 1) << script;
        // Without a single status query there was neither a wait for the camera nor a
        // dark-subtract step, though the request asked for one.
        EXPECT_EQ(count_packets(0x02, 0x2E), 0) << script;
        // Long before the 182 ticks of the exposure: only the countdown box's 36-tick minimum.
        EXPECT_LT(tick_count(), 40u) << script;
    }
}

TEST_F(Exposure, DarkFrameIsTakenWithTheNormalBitClear) {
    take_dark_frame(menu_exposure(50));
    bool dark_start_seen = false;
    for (const SentPacket& s : test_camera.sent) {
        // 0xA2 has the 0x20 of a starting word, but 0x40, which the words of the later steps
        // carry, is clear.
        dark_start_seen |= s.bytes.size() == 8 && s.bytes[3] == 0x2E && s.bytes[5] == 0xA2;
    }
    EXPECT_TRUE(dark_start_seen);
    // Taking the dark frame leaves it in the camera: no line of it is downloaded.
    EXPECT_EQ(count_line_requests(), 0);
}

} // namespace
