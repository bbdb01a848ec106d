// The program-wide state of the main loop, and the image buffers (allocated and released by
// core/image_allocator.h).
#pragma once

#include <cstdint>

enum AppState : int16_t {
    Menu = 0,
    Display = 1,
    Focus = 2,
    Crosshair = 3,
    Zoom = 4,
    AutoTrack = 5,
};
inline constexpr int APP_STATE_COUNT = 6;

inline constexpr int IMAGE_WIDTH = 192;
inline constexpr int IMAGE_LINES = 165;
inline constexpr int IMAGE_PIXELS = IMAGE_WIDTH * IMAGE_LINES; // 31680
inline constexpr int IMAGE_HEADER_BYTES = 192;
inline constexpr int IMAGE_BLOCK_BYTES = IMAGE_PIXELS + IMAGE_HEADER_BYTES; // 31872

struct AppGlobals {
    int16_t app_state = Menu;
    int16_t quit_requested = 0;
    int16_t focus_active = 0;
    int16_t status_line_dirty = 0;
    int16_t crosshair_x = 95;
    int16_t crosshair_line = 82;
    uint8_t crosshair_box_size = 5;
    int16_t zoom_origin_x = 72;
    int16_t zoom_origin_line = 63;
};

inline constexpr AppGlobals APP_DEFAULTS = {};

extern AppGlobals app;

// The image in memory: 165 lines of 192 pixels, then the 192-byte header area.
extern uint8_t* ImageBuffer;
// The unzoomed copy kept by the zoom view; null when it could not be allocated.
extern uint8_t* zoom_save_buffer;
// Working copy for rendering; null when it could not be allocated.
extern uint8_t* render_buffer;
