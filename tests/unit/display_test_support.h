// Shared set-up of the display tests: a clean graphics screen, settings and image buffers.
#pragma once

#include "core/app.h"
#include "core/data_buffer.h"
#include "core/settings.h"
#include "display/graphics_mode.h"
#include "display/render.h"
#include "display/screen_geometry.h"
#include "focus/focus_state.h"
#include "platform/frontend.h"
#include "platform/graphics.h"
#include "platform/textscreen.h"
#include "tracking/track_box.h"
#include "tracking/track_display.h"

#include <cstring>

namespace display_test {

inline uint8_t image_block[IMAGE_BLOCK_BYTES];
inline uint8_t render_block[IMAGE_PIXELS];

inline void reset_display_state() {
    frontend_install(nullptr);
    con_reset();
    gr_reset();
    screen_geometry = {};
    view_options = {};
    frame_layout = {};
    histogram = {};
    settings = SETTINGS_DEFAULTS;
    app = APP_DEFAULTS;
    focus = {};
    track_state = {};
    track_layout = {};
    data_buffer = {};
    std::memset(image_block, 0, sizeof image_block);
    ImageBuffer = image_block;
    render_buffer = render_block;
}

// Chooses and enters the graphics mode of a Video_card value.
inline bool enter_card(int16_t card, int16_t color_display = 0) {
    settings.Video_card = card;
    settings.Color_display = color_display;
    return select_graphics_mode() == 1 && enter_graphics() == 1;
}

inline void fill_image(uint8_t value) { std::memset(ImageBuffer, value, IMAGE_PIXELS); }

inline uint8_t& sample(int x, int line) { return ImageBuffer[line * IMAGE_WIDTH + x]; }

// Contrast settings under which row mapping gives level = sample on the 256-colour kind.
inline void identity_contrast() {
    settings.Contrast_background = 0;
    settings.Contrast_range = 63;
}

} // namespace display_test
