#include "app/imaging_views.h"

#include "core/app.h"
#include "core/data_buffer.h"
#include "core/focus_state.h"
#include "display/screen_geometry.h"
#include "display/status_blocks.h"
#include "platform/graphics.h"

void draw_status_line() {
    clear_screen_rect(0, 0, gr_max_x(), screen_geometry.text_height - 1);
    const char* text = "No Image is currently loaded.";
    if (app.focus_active != 0) {
        text = focus.focus_message;
    } else if (data_buffer.data_present != 0) {
        text = data_buffer.note;
    }
    draw_top_line_text(text);
}
