// The keys of the AutoTrack screen.
#include "core/app.h"
#include "core/data_buffer.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "display/render.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "tracking/guiding_engine.h"
#include "tracking/track_graphs.h"
#include "tracking/track_screen.h"

#include <cctype>

namespace {

int16_t graph_kind() { return settings.Show_accum_mode; }

void toggle_pause() {
    focus.focus_paused = focus.focus_paused == 0 ? 1 : 0;
    focus.focus_message = focus.focus_paused != 0 ? AUTOTRACK_PAUSED : "";
    app.status_line_dirty = 1;
}

void choose_error_diameter(int digit) {
    if (graph_kind() == GraphXyScatter) {
        draw_track_circle(0);
    }
    settings.Error_diam = static_cast<int16_t>(digit);
    compute_error_circle();
    switch (graph_kind()) {
    case GraphHistogram: draw_profile_markers(); break;
    case GraphXyScatter: draw_track_circle(1); break;
    case GraphErrorVsT:
        erase_error_time();
        clear_accum_panel();
        draw_error_time_axes();
        break;
    default: break;
    }
}

void erase_graph() {
    switch (graph_kind()) {
    case GraphXyScatter:
        clear_accum_panel();
        draw_track_circle(1);
        break;
    case GraphErrorVsT:
        clear_accum_panel();
        draw_error_time_axes();
        erase_error_time();
        break;
    default: break;
    }
}

void next_graph() {
    if (graph_kind() != GraphNone) {
        clear_accum_panel();
    }
    settings.Show_accum_mode = static_cast<int16_t>((graph_kind() + 1) % GRAPH_KINDS);
    if (graph_kind() == GraphErrorVsT) {
        erase_error_time();
    }
    draw_graph_frame();
    draw_graph_name();
}

void toggle_zoom() {
    settings.Focus_zoom = settings.Focus_zoom != 0 ? 0 : 1;
    clear_live_panel();
    if (graph_kind() == GraphIntegrated) {
        clear_accum_panel();
    }
    compute_error_circle();
    place_live_box();
    compute_frame_layout();
}

} // namespace

int track_poll_key() {
    if (!kbd_hit()) {
        return 0;
    }
    const int key = kbd_read();
    if (key == 0) {
        kbd_read();
        con_bell();
        return 0;
    }
    const int upper = std::toupper(key);
    if (upper >= '0' && upper <= '9') {
        choose_error_diameter(upper - '0');
        return 0;
    }
    switch (upper) {
    case KEY_ESC: data_buffer.data_present = 0; return 1;
    case ' ': toggle_pause(); break;
    case 'C': clear_track_stats(); break;
    case 'E': erase_graph(); break;
    case 'G': next_graph(); break;
    case 'Z': toggle_zoom(); break;
    default: con_bell(); break;
    }
    return 0;
}
