#include "focus/focus_lines.h"

#include "core/app.h"
#include "core/focus_state.h"
#include "core/image_lines.h"
#include "core/settings.h"
#include "core/track_box.h"
#include "display/screen_geometry.h"

LinePeakSearch line_peak_search = {};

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
int zoomed_marker_line() {
    const bool colour_cga = screen_geometry.display_kind == VideoCga && settings.Color_display != 0;
    return colour_cga ? 54 : 53;
}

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
    CameraPeak& found = line_peak_search.found;
    for (int x = 0; x < count; ++x) {
        if (src[x] > found.value) {
            found = {
                .value = src[x], .x = static_cast<uint8_t>(x), .line = static_cast<uint8_t>(line)};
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

void store_line_of_sink(void*, int n, const uint8_t* pixels, int count) {
    store_focus_line(n, pixels, count);
}

} // namespace

const LineSink FOCUS_LINE_SINK = {.context = nullptr, .begin = nullptr, .line = store_line_of_sink};

void start_line_peak_search() { line_peak_search = {.found = {}, .on = true}; }

void store_focus_line(int line, const uint8_t* src, int count) {
    if (line_peak_search.on) {
        search_peak(src, line, count);
    }
    if (settings.Focus_frame_mode == FRAME_LOW_RES) {
        store_low_res(src, line);
        return;
    }
    if (focus.focus_state == FocusTrackLocated || focus.focus_state == FocusAutoTrackLocated) {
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
    store_image_line(line, src, count);
}
