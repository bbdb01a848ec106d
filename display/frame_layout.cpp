// Where the frame being drawn goes on the screen, for each application state.
#include "core/app.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "display/render.h"
#include "display/screen_geometry.h"
#include "platform/graphics.h"

#include <algorithm>

FrameLayout frame_layout;

namespace {

// Photo-mode widths for the aspect ratios the Image Parameters form allows (0.8 to 1.3);
// a damaged configuration cannot make a row wider than the row buffers.
constexpr int MIN_PHOTO_WIDTH = 153;
constexpr int MAX_PHOTO_WIDTH = MAX_ROW_ENTRIES;

struct FrameSize {
    int16_t lines;
    int16_t pixels;
};

FrameSize focus_frame_size() {
    const int16_t state = focus.focus_state;
    if (state == FocusQuarterLocated) {
        return {83, 96};
    }
    if (state == FocusTrackLocated || state == FocusAutoTrackLocated) {
        return settings.Focus_zoom != 0 ? FrameSize{104, 128} : FrameSize{27, 33};
    }
    switch (settings.Focus_frame_mode) {
    case FRAME_SPOT: return {27, 33};
    case FRAME_HALF: return {83, 192};
    default: return {IMAGE_LINES, IMAGE_WIDTH};
    }
}

void layout_focus_frame() {
    const ScreenGeometry& g = screen_geometry;
    FrameLayout& f = frame_layout;
    if (view_options.auto_contrast != 0) {
        image_histogram(0, settings.Focus_frame_mode, 0, 0);
        apply_automatic_contrast();
    }
    const FrameSize size = focus_frame_size();
    f.frame_lines = size.lines;
    f.frame_pixels = size.pixels;
    f.draw_width = f.frame_pixels;
    const int16_t mode = settings.Focus_frame_mode;
    if (mode == FRAME_QUARTER || mode == FRAME_SPOT) {
        f.frame_left = static_cast<int16_t>(focus.window_pixel * g.x_scale + g.image_left);
        f.frame_top = static_cast<int16_t>(focus.window_line * g.y_scale + g.image_top);
    } else if (focus.focus_state == FocusTrackLocated) {
        f.frame_left =
            static_cast<int16_t>(((IMAGE_WIDTH - f.frame_pixels) >> 1) * g.x_scale + g.image_left);
        f.frame_top =
            static_cast<int16_t>(((IMAGE_LINES - f.frame_lines) >> 1) * g.y_scale + g.image_top);
    } else {
        // A narrower frame ends at the image area's right edge.
        f.frame_left =
            static_cast<int16_t>(g.image_left - (f.frame_pixels - IMAGE_WIDTH) * g.x_scale);
        f.frame_top = g.image_top;
    }
}

void layout_image_frame() {
    const ScreenGeometry& g = screen_geometry;
    FrameLayout& f = frame_layout;
    f.frame_lines = IMAGE_LINES;
    f.frame_pixels = IMAGE_WIDTH;
    if (view_options.auto_contrast != 0) {
        image_histogram(0, 0, 0, 0);
        apply_automatic_contrast();
    }
    if (view_options.photo_mode != 0) {
        const int width = static_cast<int>(IMAGE_WIDTH * view_options.aspect_ratio);
        f.draw_width = static_cast<int16_t>(std::clamp(width, MIN_PHOTO_WIDTH, MAX_PHOTO_WIDTH));
        view_options.resample = f.draw_width != IMAGE_WIDTH;
        // Centred on the screen width, at an even x.
        f.frame_left = static_cast<int16_t>(((gr_max_x() - g.x_scale * f.draw_width) / 2) & ~1);
        f.frame_top = g.image_top;
    } else {
        f.draw_width = IMAGE_WIDTH;
        view_options.resample = false;
        f.frame_left = g.image_left;
        f.frame_top = g.image_top;
    }
}

} // namespace

void compute_frame_layout() {
    if (app.app_state == Focus) {
        layout_focus_frame();
    } else if (app.app_state == AutoTrack) {
        // The autoguiding screen places the box itself.
        const bool zoomed = settings.Focus_zoom != 0;
        frame_layout.frame_lines = zoomed ? 105 : 27;
        frame_layout.frame_pixels = zoomed ? 129 : 33;
    } else {
        layout_image_frame();
    }
}
