// Garbage from the camera line: the reply readers take the input as received bytes, and
// whatever a line reply left in the reply log is decoded and stored with the geometry the
// input chooses. Nothing may read or write outside its buffers.
//
// Input: byte 0 the reader (data reply, acknowledge, line reply: the byte modulo 3) and the
// options (the byte divided by 3: bit 0 the peak search on, bit 1 the colour CGA screen),
// byte 1 its length or line, byte 2 the frame variant (bit 0: focus mode's sink, else the
// image's), byte 3 the pixel count, byte 4 the frame line; the rest arrives on the line in
// pieces. The peak found must lie in the lines and pixels stored.
#include "app/program.h"
#include "camera/camera_error.h"
#include "camera/download.h"
#include "camera/line_decode.h"
#include "camera/reply_readers.h"
#include "core/app.h"
#include "core/focus_state.h"
#include "core/image_lines.h"
#include "core/settings.h"
#include "display/screen_geometry.h"
#include "focus/focus_lines.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/serial.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const uint8_t* stream = nullptr;
size_t stream_left = 0;

constexpr size_t PIECE_BYTES = 61;

int fuzz_open(const char*, int32_t) { return 0; }
void fuzz_close() {}
void fuzz_write(const uint8_t*, size_t) {}
void fuzz_wait(uint64_t timeout_us) {
    if (stream_left == 0) {
        plat_sleep_us(timeout_us);
        return;
    }
    const size_t n = stream_left < PIECE_BYTES ? stream_left : PIECE_BYTES;
    for (size_t i = 0; i < n; ++i) {
        // Every seventh byte of a piece arrives damaged, to reach the line error paths.
        serial_receive(stream[i], (stream[i] % 7 == 0 && i % 7 == 3) ? LINE_PARITY_ERROR : 0);
    }
    stream += n;
    stream_left -= n;
}

const SerialDevice fuzz_device = {"fuzz", fuzz_open, fuzz_close, fuzz_write, fuzz_wait};

void set_up_once() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    plat_use_fake_clock();
    frontend_install(nullptr);
    init_globals();
    serial_install_device(&fuzz_device);
}

void store_in_image(void*, int n, const uint8_t* pixels, int count) {
    store_image_line(n, pixels, count);
}

constexpr LineSink IMAGE_SINK = {.context = nullptr, .begin = nullptr, .line = store_in_image};

bool focus_sink = false;

void choose_frame(uint8_t variant) {
    focus_sink = (variant & 0x01) != 0;
    settings.Focus_frame_mode = static_cast<int16_t>((variant >> 1) % 7);
    focus.focus_state = static_cast<int16_t>((variant >> 4) % 6);
    settings.Focus_zoom = (variant & 0x80) != 0 ? 1 : 0;
    settings.Contrast_background = variant;
    settings.Contrast_range = static_cast<int16_t>(255 - variant);
}

void choose_options(uint8_t options) {
    if ((options & 0x01) != 0) {
        start_line_peak_search();
    } else {
        line_peak_search = {};
    }
    screen_geometry.display_kind = (options & 0x02) != 0 ? VideoCga : VideoVga16;
    settings.Color_display = (options & 0x02) != 0 ? 1 : 0;
}

// Stores the line and checks that a peak it found is in it.
void store_and_check(int line, int count) {
    const CameraPeak before = line_peak_search.found;
    deliver_line_reply(line, count, focus_sink ? FOCUS_LINE_SINK : IMAGE_SINK);
    const CameraPeak& after = line_peak_search.found;
    if (after.value != before.value &&
        (!line_peak_search.on || after.line != static_cast<uint8_t>(line) ||
         after.x >= (count < LINE_PIXELS_MAX ? count : LINE_PIXELS_MAX) ||
         after.value < before.value)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) {
        return 0;
    }
    set_up_once();
    serial_open("fuzz", 9600);
    stream = data + 5;
    stream_left = size - 5;
    uint8_t dest[256] = {};
    choose_options(static_cast<uint8_t>(data[0] / 3));
    switch (data[0] % 3) {
    case 0: read_data_reply(data[1], dest); break;
    case 1: read_ack(); break;
    default:
        if (read_line_reply(data[1]) == CAMERA_NO_ERROR) {
            choose_frame(data[2]);
            decode_line(data[3]);
            store_and_check(data[4], data[3]);
        }
        break;
    }
    // Whatever the reader left in the log, decoded and stored anyhow.
    choose_frame(static_cast<uint8_t>(data[2] ^ 0x5A));
    store_and_check(data[4], data[3]);
    serial_close();
    return 0;
}
