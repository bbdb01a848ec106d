#include "display/screen_geometry.h"

#include "core/settings.h"

ScreenGeometry screen_geometry;
ViewOptions view_options;

namespace {

struct KindGeometry {
    int16_t x_scale;
    int16_t y_scale;
    int16_t image_left;
    int16_t image_top;
    int16_t top_level;
};

constexpr KindGeometry VGA16_GEOMETRY = {2, 2, 250, 8, 60};
constexpr KindGeometry CGA_COLOUR_GEOMETRY = {1, 1, 120, 16, 3};
constexpr KindGeometry CGA_TWO_COLOUR_GEOMETRY = {2, 1, 250, 8, 4};
constexpr KindGeometry HERCULES_GEOMETRY = {2, 2, 330, 8, 4};
constexpr KindGeometry VGA256_GEOMETRY = {1, 1, 120, 16, 63};
// EGA: the VGA 16 layout, with fewer levels in colour (9 colours) and NiteVision (5 reds).
constexpr int16_t EGA_TOP_LEVELS[3] = {32, 60, 16};

KindGeometry kind_geometry(int16_t kind, int16_t color_display) {
    switch (kind) {
    case VideoEga: {
        KindGeometry g = VGA16_GEOMETRY;
        if (color_display >= 0 && color_display <= 2) {
            g.top_level = EGA_TOP_LEVELS[color_display];
        }
        return g;
    }
    case VideoCga: return color_display == 0 ? CGA_COLOUR_GEOMETRY : CGA_TWO_COLOUR_GEOMETRY;
    case VideoHercules: return HERCULES_GEOMETRY;
    case VideoVga256: return VGA256_GEOMETRY;
    default: return VGA16_GEOMETRY;
    }
}

} // namespace

void apply_kind_geometry(int16_t kind, int16_t color_display) {
    const KindGeometry g = kind_geometry(kind, color_display);
    screen_geometry.display_kind = kind;
    screen_geometry.x_scale = g.x_scale;
    screen_geometry.y_scale = g.y_scale;
    screen_geometry.image_left = g.image_left;
    screen_geometry.image_top = g.image_top;
    screen_geometry.top_level = g.top_level;
}

void set_display_options(int16_t context) {
    ViewOptions& v = view_options;
    switch (context) {
    case VIEW_IMAGE:
        v.smoothing = settings.Smoothing;
        v.photo_mode = settings.Photo_mode;
        v.negative = settings.Negative;
        v.grey_scale = settings.Grey_scale;
        v.auto_contrast = settings.Auto_contrast;
        v.aspect_ratio = settings.Aspect_ratio;
        break;
    case VIEW_GRAB:
        v.smoothing = 0;
        v.photo_mode = 0;
        v.negative = 0;
        v.grey_scale = 1;
        v.auto_contrast = settings.Grab_contrast;
        v.aspect_ratio = 1.0f;
        break;
    case VIEW_FOCUS:
        v.resample = false;
        v.smoothing = 0;
        v.negative = 0;
        v.photo_mode = 0;
        v.grey_scale = 1;
        v.auto_contrast = settings.Focus_contrast;
        v.aspect_ratio = 1.0f;
        break;
    default: break;
    }
}
