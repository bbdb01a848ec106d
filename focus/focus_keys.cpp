#include "focus/focus_keys.h"

#include "core/app.h"
#include "core/data_buffer.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "display/screen_geometry.h"
#include "display/status_blocks.h"
#include "focus/focus_geometry.h"
#include "focus/focus_guiding.h"
#include "focus/focus_screen.h"
#include "focus/focus_telescope.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"

namespace {

constexpr int STATUS_CONTRAST_ROW = 5;

// What a key asks for once it has been handled.
struct FollowUp {
    bool restart = false;
    bool redraw_status = false;
    bool redraw_legend = false;
    int result = 0;
};

int read_focus_key() {
    const int key = kbd_read();
    if (key == 0) {
        return FOCUS_EXTENDED_KEY + kbd_read();
    }
    return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
}

void set_message(const char* text) {
    focus.focus_message = text;
    app.status_line_dirty = 1;
}

void start_locating() {
    focus.focus_state = FocusLocating;
    set_message(FOCUS_LOCATE);
    locate_begin();
}

void place_box(FollowUp& f) {
    const int16_t mode = settings.Focus_frame_mode;
    const int16_t line = focus.locate_line;
    const int16_t pixel = focus.locate_pixel;
    if (mode == FRAME_QUARTER) {
        settings.Focus_line_start = line;
        settings.Focus_pixel_start = pixel;
        focus.focus_state = FocusQuarterLocated;
    } else if (mode == FRAME_TRACK) {
        settings.Track_line_start = line;
        settings.Track_pixel_start = pixel;
        focus.focus_state = FocusTrackLocated;
    } else {
        const int16_t old_line = settings.Track_line_start;
        const int16_t old_pixel = settings.Track_pixel_start;
        settings.Track_line_start = line;
        settings.Track_pixel_start = pixel;
        if (focus_guiding.start_run != nullptr && focus_guiding.start_run() == 0) {
            // Nothing to guide on: the box stays on the frame for the user to move.
            settings.Track_line_start = old_line;
            settings.Track_pixel_start = old_pixel;
            set_message(FOCUS_NO_STAR);
            con_bell();
            return;
        }
        focus.focus_state = FocusAutoTrackLocated;
        f.result = 1;
    }
    // The Track legend replaces the locate legend as the Quarter one does.
    if (f.result == 0) {
        f.redraw_status = true;
    }
    f.restart = true;
    set_message(focus.focus_paused != 0 ? FOCUS_PAUSED : "");
}

void toggle_pause() {
    if (focus.focus_paused == 0) {
        focus.saved_focus_message = focus.focus_message;
        focus.focus_message = FOCUS_PAUSED;
        focus.focus_paused = 1;
    } else {
        focus.focus_message = focus.saved_focus_message;
        focus.focus_paused = 0;
    }
    app.status_line_dirty = 1;
}

void choose_full_frame(FollowUp& f) {
    if (settings.Focus_frame_mode == FRAME_FULL && focus.focus_state == FocusRunning) {
        con_bell();
        return;
    }
    settings.Focus_frame_mode = FRAME_FULL;
    // The full frame being taken for locating goes on.
    f.restart = focus.focus_state != FocusAwaitingFrame;
    focus.focus_state = FocusRunning;
    f.redraw_status = true;
}

void choose_partial_frame(int16_t mode, FollowUp& f) {
    if (settings.Focus_frame_mode != FRAME_FULL) {
        con_bell();
        return;
    }
    settings.Focus_frame_mode = mode;
    focus.focus_state = FocusRunning;
    f.restart = true;
    f.redraw_status = true;
}

void choose_located_frame(int16_t mode, FollowUp& f) {
    if (settings.Focus_frame_mode != FRAME_FULL) {
        con_bell();
        return;
    }
    settings.Focus_frame_mode = mode;
    f.redraw_status = true;
    f.redraw_legend = true;
    if (focus.focus_cycle_step >= CycleFrameDone) {
        // A whole frame is on the screen: locate on it at once.
        start_locating();
    } else {
        focus.focus_state = FocusAwaitingFrame;
    }
}

void handle_direction_key(int key) {
    if (focus.focus_state == FocusLocating) {
        locate_move(key);
    } else if (focus.focus_state == FocusTrackLocated) {
        focus_move_telescope(key);
    } else {
        con_bell();
    }
}

void handle_key(int key, FollowUp& f) {
    if (direction_of_key(key) >= 0) {
        handle_direction_key(key);
        return;
    }
    switch (key) {
    case KEY_ENTER:
        if (focus.focus_state == FocusLocating) {
            place_box(f);
        } else {
            con_bell();
        }
        break;
    case KEY_ESC:
        f.result = 1;
        if (settings.Focus_frame_mode != FRAME_FULL && settings.Focus_frame_mode != FRAME_HALF &&
            settings.Focus_frame_mode != FRAME_LOW_RES) {
            // The buffer holds only part of a frame.
            data_buffer.data_present = 0;
        }
        break;
    case ' ':
        if (settings.Focus_delay == UPDATE_AUTOMATIC || focus.focus_paused != 0) {
            toggle_pause();
        }
        break;
    case 'f': choose_full_frame(f); break;
    case 'h': choose_partial_frame(FRAME_HALF, f); break;
    case 'l': choose_partial_frame(FRAME_LOW_RES, f); break;
    case 's': choose_partial_frame(FRAME_SPOT, f); break;
    case 'q': choose_located_frame(FRAME_QUARTER, f); break;
    case 't': choose_located_frame(FRAME_TRACK, f); break;
    case 'c':
        if (settings.Focus_frame_mode != FRAME_AUTOTRACK) {
            settings.Focus_contrast = settings.Focus_contrast != 0 ? 0 : 1;
            if (focus.focus_state == FocusLocating) {
                // The restart clears the frame the box was on, and locating takes no new
                // one: wait for a whole frame again and locate on that.
                focus.focus_state = FocusAwaitingFrame;
            }
            f.restart = true;
            f.redraw_status = true;
        }
        break;
    case 'u':
        settings.Focus_delay =
            settings.Focus_delay == UPDATE_MANUAL ? UPDATE_AUTOMATIC : UPDATE_MANUAL;
        draw_focus_status();
        break;
    case 'z':
        if (focus.focus_state == FocusTrackLocated || focus.focus_state == FocusAutoTrackLocated) {
            settings.Focus_zoom = settings.Focus_zoom != 0 ? 0 : 1;
            f.restart = true;
            f.redraw_status = true;
        } else {
            con_bell();
        }
        break;
    default: con_bell(); break;
    }
}

void follow_up(const FollowUp& f) {
    if (f.restart) {
        focus_frame_geometry();
        set_display_options(VIEW_FOCUS);
        if (f.result != 1) {
            clear_image_area();
        }
        focus.focus_cycle_step = CycleAnnounce;
    }
    if (f.redraw_status) {
        draw_focus_status();
        draw_contrast_status(STATUS_CONTRAST_ROW, 1);
        draw_key_legend(app.app_state);
    }
    if (f.redraw_legend) {
        draw_key_legend(app.app_state);
    }
}

} // namespace

int focus_poll_key() {
    FollowUp f;
    if (kbd_hit()) {
        handle_key(read_focus_key(), f);
        follow_up(f);
    }
    if (focus.pending_move != 0) {
        focus_move_telescope(focus.pending_move_key);
    }
    return f.result;
}
