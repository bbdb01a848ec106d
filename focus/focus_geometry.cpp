#include "focus/focus_geometry.h"

#include "core/app.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "core/track_box.h"
#include "platform/keyboard.h"

#include <algorithm>

namespace {

constexpr int FIRST_LOCATE_LINE = 1;
// The box's last line may reach this line and no further.
constexpr int LAST_LOCATE_LINE = 163;
// The locate limits count the quarter box 81 lines and the track box 27 lines below its
// origin.
constexpr int QUARTER_LIMIT_LINES = 81;
constexpr int TRACK_LIMIT_LINES = 27;
constexpr int KEY_STEP = 10;
constexpr int ARROW_STEP = 1;

constexpr CameraWindow FULL_WINDOW = {0, IMAGE_LINES, 0, IMAGE_WIDTH};
constexpr CameraWindow HALF_WINDOW = {0, 82, 0, IMAGE_WIDTH};
constexpr CameraWindow LOW_RES_WINDOW = {0, 83, 0, 96};
constexpr CameraWindow SPOT_WINDOW = {0, TRACK_LINES, 0, TRACK_PIXELS};

} // namespace

BoxOrigin limit_box_origin(int big, int line, int pixel) {
    const int limit_lines = big != 0 ? QUARTER_LIMIT_LINES : TRACK_LIMIT_LINES;
    const int width = big != 0 ? QUARTER_PIXELS : TRACK_PIXELS;
    return {
        static_cast<int16_t>(std::clamp(line, FIRST_LOCATE_LINE, LAST_LOCATE_LINE - limit_lines)),
        static_cast<int16_t>(std::clamp(pixel, 0, IMAGE_WIDTH - width))};
}

int direction_of_key(int key) {
    switch (key) {
    case '6':
    case 'k':
    case FOCUS_EXTENDED_KEY + SCAN_RIGHT: return DIRECTION_RIGHT;
    case '4':
    case 'j':
    case FOCUS_EXTENDED_KEY + SCAN_LEFT: return DIRECTION_LEFT;
    case '8':
    case 'i':
    case FOCUS_EXTENDED_KEY + SCAN_UP: return DIRECTION_UP;
    case '2':
    case 'm':
    case FOCUS_EXTENDED_KEY + SCAN_DOWN: return DIRECTION_DOWN;
    default: return -1;
    }
}

int step_of_key(int key) { return key >= FOCUS_EXTENDED_KEY ? ARROW_STEP : KEY_STEP; }

BoxOrigin moved_box_origin(int big, BoxOrigin origin, int key) {
    int line = origin.line;
    int pixel = origin.pixel;
    const int step = step_of_key(key);
    switch (direction_of_key(key)) {
    case DIRECTION_RIGHT: pixel += step; break;
    case DIRECTION_LEFT: pixel -= step; break;
    case DIRECTION_UP: line -= step; break;
    case DIRECTION_DOWN: line += step; break;
    default: return origin;
    }
    return limit_box_origin(big, line, pixel);
}

CameraWindow focus_window_for(int16_t frame_mode, int16_t state, int16_t quarter_line,
                              int16_t quarter_pixel, int16_t track_line, int16_t track_pixel) {
    if (frame_mode == FRAME_QUARTER && state == FocusQuarterLocated) {
        const BoxOrigin o = limit_box_origin(1, quarter_line, quarter_pixel);
        return {o.line, QUARTER_LINES, o.pixel, QUARTER_PIXELS};
    }
    if (frame_mode == FRAME_TRACK && state == FocusTrackLocated) {
        const BoxOrigin o = limit_box_origin(0, track_line, track_pixel);
        return {o.line, TRACK_LINES, o.pixel, TRACK_PIXELS};
    }
    if (frame_mode == FRAME_AUTOTRACK && state == FocusAutoTrackLocated) {
        // The guiding box, which the Fixed start centres on the star anywhere in the image
        // (lines 0 to 138): the box read out is the one the guiding engine measures.
        return {std::clamp(track_line, int16_t{0}, TRACK_BOX_LINE_MAX), TRACK_LINES,
                std::clamp(track_pixel, int16_t{0}, TRACK_BOX_PIXEL_MAX), TRACK_PIXELS};
    }
    switch (frame_mode) {
    case FRAME_LOW_RES: return LOW_RES_WINDOW;
    case FRAME_SPOT: return SPOT_WINDOW;
    case FRAME_HALF: return HALF_WINDOW;
    default: return FULL_WINDOW;
    }
}

void focus_frame_geometry() {
    const CameraWindow w = focus_window_for(settings.Focus_frame_mode, focus.focus_state,
                                            settings.Focus_line_start, settings.Focus_pixel_start,
                                            settings.Track_line_start, settings.Track_pixel_start);
    focus.window_line = w.line;
    focus.window_lines = w.lines;
    focus.window_pixel = w.pixel;
    focus.window_pixels = w.pixels;
}
