// Helpers of the display tests; each fixture starts from reset_program_state().
#pragma once

#include "app/program.h"
#include "core/app.h"
#include "core/data_buffer.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "core/track_box.h"
#include "display/graphics_mode.h"
#include "display/render.h"
#include "display/screen_geometry.h"
#include "display/track_layout.h"
#include "platform/frontend.h"
#include "platform/graphics.h"
#include "platform/textscreen.h"

#include <cstring>

namespace display_test {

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
