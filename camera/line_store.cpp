#include "camera/line_store.h"

#include "camera/camera_host.h"
#include "camera/line_decode.h"
#include "camera/reply_readers.h"
#include "core/app.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "core/track_box.h"

PeakRecord peak = {};

namespace {

constexpr int LOW_RES_PIXELS = 96;
constexpr int BOX_PIXELS = TRACK_BOX_PIXELS;
constexpr int BOX_CENTRE_PIXEL = 16;
constexpr int BOX_MARKER_LINE = 14;
constexpr int ZOOM = 4;
constexpr int ZOOMED_LAST_PIXEL = ZOOM * (BOX_PIXELS - 1);   // 128
constexpr int ZOOMED_CENTRE_PIXEL = ZOOM * BOX_CENTRE_PIXEL; // 64
constexpr uint8_t MARK_ON_DARK = 255;
constexpr uint8_t MARK_ON_BRIGHT = 0;

// The image line of the zoomed crosshair's horizontal arm; one line lower on the colour
// CGA screen.
int zoomed_marker_line() { return camera_colour_cga_screen() ? 54 : 53; }

uint8_t* image_line(int y) { return ImageBuffer + y * IMAGE_WIDTH; }

uint8_t average2(int a, int b) { return static_cast<uint8_t>((a + b + 1) / 2); }

// The three values between a and b, a quarter, a half and three quarters of the way.
uint8_t quarter(int a, int b) { return static_cast<uint8_t>((3 * a + b) / 4); }
uint8_t half(int a, int b) { return static_cast<uint8_t>((a + b) / 2); }
uint8_t three_quarters(int a, int b) { return static_cast<uint8_t>((a + 3 * b) / 4); }

// The marker shows against the picture: white on dark pixels, black on bright ones.
struct Marker {
    int threshold;
    void mark(uint8_t& p) const { p = p < threshold ? MARK_ON_DARK : MARK_ON_BRIGHT; }
};

Marker current_marker() {
    const int t = (settings.Contrast_background + (settings.Contrast_range + 1) / 2) % 256;
    return {t < 0 ? t + 256 : t};
}

void search_peak(const uint8_t* src, int line, int count) {
    for (int x = 0; x < count; ++x) {
        if (src[x] > peak.peak_value) {
            peak.peak_value = src[x];
            peak.peak_x = static_cast<uint8_t>(x);
            peak.peak_line = static_cast<uint8_t>(line);
        }
    }
}

void store_low_res(const uint8_t* src, int line) {
    const int y = 2 * line;
    if (y >= IMAGE_LINES) {
        return;
    }
    uint8_t* out = image_line(y);
    for (int k = 0; k < LOW_RES_PIXELS - 1; ++k) {
        out[2 * k] = src[k];
        out[2 * k + 1] = average2(src[k], src[k + 1]);
    }
    out[IMAGE_WIDTH - 2] = src[LOW_RES_PIXELS - 1];
    out[IMAGE_WIDTH - 1] = src[LOW_RES_PIXELS - 1];
    if (line > 0) {
        const uint8_t* above = image_line(y - 2);
        uint8_t* between = image_line(y - 1);
        for (int x = 0; x < IMAGE_WIDTH; ++x) {
            between[x] = average2(above[x], out[x]);
        }
    }
}

void store_zoomed_box(const uint8_t* src, int line, const Marker& marker) {
    const int y = ZOOM * line;
    if (y >= IMAGE_LINES) {
        return;
    }
    uint8_t* out = image_line(y);
    for (int k = 0; k < BOX_PIXELS - 1; ++k) {
        const int a = src[k];
        const int b = src[k + 1];
        out[4 * k] = static_cast<uint8_t>(a);
        out[4 * k + 1] = quarter(a, b);
        out[4 * k + 2] = half(a, b);
        out[4 * k + 3] = three_quarters(a, b);
    }
    out[ZOOMED_LAST_PIXEL] = src[BOX_PIXELS - 1];
    marker.mark(out[ZOOMED_CENTRE_PIXEL]);
    if (line > 0) {
        const uint8_t* above = image_line(y - ZOOM);
        for (int x = 0; x <= ZOOMED_LAST_PIXEL; ++x) {
            const int a = above[x];
            const int b = out[x];
            image_line(y - 3)[x] = quarter(a, b);
            image_line(y - 2)[x] = half(a, b);
            image_line(y - 1)[x] = three_quarters(a, b);
        }
    }
    if (line == BOX_MARKER_LINE) {
        uint8_t* arm = image_line(zoomed_marker_line());
        for (int x = 0; x <= ZOOMED_LAST_PIXEL; ++x) {
            if (x != ZOOMED_CENTRE_PIXEL) {
                marker.mark(arm[x]);
            }
        }
    }
}

void store_box(const uint8_t* src, int line, const Marker& marker) {
    if (line >= IMAGE_LINES) {
        return;
    }
    uint8_t* out = image_line(line);
    for (int x = 0; x < BOX_PIXELS; ++x) {
        out[x] = src[x];
    }
    if (line == BOX_MARKER_LINE) {
        for (int x = 0; x < BOX_PIXELS; ++x) {
            marker.mark(out[x]);
        }
    } else {
        marker.mark(out[BOX_CENTRE_PIXEL]);
    }
}

} // namespace

void reset_peak_search() { peak = {0, 0, 0, 1}; }

Peak get_peak() { return {peak.peak_value, peak.peak_x, peak.peak_line}; }

void store_line(int line, int count) {
    if (line < 0 || count < 0) {
        return;
    }
    if (count > LINE_PIXELS_MAX) {
        count = LINE_PIXELS_MAX;
    }
    const uint8_t* src = reply_log + 2;
    if (reply_log[1] != count) {
        decode_line(count);
        src = decoded_line;
    }
    if (peak.peak_search_on != 0) {
        search_peak(src, line, count);
    }
    const bool focus_on = app.focus_active != 0;
    if (focus_on && settings.Focus_frame_mode == FRAME_LOW_RES) {
        store_low_res(src, line);
        return;
    }
    if (focus_on &&
        (focus.focus_state == FocusTrackLocated || focus.focus_state == FocusAutoTrackLocated)) {
        if (focus.focus_state == FocusAutoTrackLocated && line < TRACK_BOX_LINES) {
            for (int x = 0; x < BOX_PIXELS; ++x) {
                track_state.box[line][x] = src[x];
            }
        }
        const Marker marker = current_marker();
        if (settings.Focus_zoom != 0) {
            store_zoomed_box(src, line, marker);
        } else {
            store_box(src, line, marker);
        }
        return;
    }
    if (line < IMAGE_LINES) {
        uint8_t* out = image_line(line);
        for (int x = 0; x < count; ++x) {
            out[x] = src[x];
        }
    }
}
