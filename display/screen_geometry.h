// Where and how the image goes on the graphics screen: the video kind chosen for the
// adapter, its scale and origin, its display levels, and the working display options.
#pragma once

#include <cstdint>

enum VideoKind : int16_t {
    VideoNone = 0,
    VideoVga16 = 1,
    VideoEga = 2,
    VideoCga = 3,
    VideoHercules = 4,
    VideoVga256 = 5,
};

// The graphics driver number the 256-colour driver gets when it is registered.
inline constexpr int16_t DRIVER_VGA256 = 134;

struct ScreenGeometry {
    int16_t driver = 0;
    int16_t mode = 0;
    int16_t display_kind = VideoNone;
    int16_t x_scale = 1;
    int16_t y_scale = 1;
    int16_t image_left = 0;
    int16_t image_top = 0;
    int16_t top_level = 0;
    uint8_t max_colour = 0;
    uint8_t text_height = 8;
    bool graphics_open = false;
    bool graphics_failed = false;
    int16_t graphics_error = 0;
    bool vga256_registered = false;
};

extern ScreenGeometry screen_geometry;

struct ViewOptions {
    int16_t smoothing = 0;
    int16_t auto_contrast = 0;
    int16_t negative = 0;
    int16_t grey_scale = 0;
    int16_t photo_mode = 0;
    float aspect_ratio = 1.0f;
    bool resample = false;
};

extern ViewOptions view_options;

// Display option contexts.
inline constexpr int16_t VIEW_IMAGE = 0;
inline constexpr int16_t VIEW_GRAB = 1;
inline constexpr int16_t VIEW_FOCUS = 2;

void set_display_options(int16_t context);

// The scale, origin and top level of a kind (Color_display matters for EGA and CGA).
void apply_kind_geometry(int16_t kind, int16_t color_display);
