// The one-line key legend at the foot of each graphics screen.
#include "core/focus_state.h"
#include "core/settings.h"
#include "display/screen_geometry.h"
#include "display/status_blocks.h"
#include "platform/graphics.h"

namespace {

constexpr int NARROW_LEGEND_Y = 183;
constexpr int WIDE_LEGEND_Y = 339;
constexpr int16_t ANY_STATE = -1;

constexpr unsigned frame_bit(int16_t mode) { return 1u << mode; }
constexpr unsigned ANY_FRAME = 0xFFFFu;

struct LegendRow {
    int16_t screen;
    int16_t focus_state; // ANY_STATE: the rows above have taken states 1 and 2
    unsigned frame_modes;
    const char* narrow;
    const char* wide; // nullptr: the same as narrow
};

// First match wins.
constexpr LegendRow LEGENDS[] = {
    {1, ANY_STATE, ANY_FRAME, "Disp: X-Hrs, H-flip, V-flip, Zoom, Esc",
     "Display: X-Hairs, Horiz flip, Vert flip, Zoom, Esc"},
    {2, FocusAwaitingFrame, frame_bit(FRAME_TRACK), "Waiting for complete image: Full, Esc",
     nullptr},
    {2, FocusAwaitingFrame, ANY_FRAME, "Waiting for complete image: Esc", nullptr},
    {2, FocusLocating, frame_bit(FRAME_TRACK), "Locate: \x18, \x19, \x1B, \x1A, Enter, Full, Esc",
     nullptr},
    {2, FocusLocating, ANY_FRAME, "Locate: \x18, \x19, \x1B, \x1A, Enter, Esc", nullptr},
    {2, ANY_STATE, frame_bit(FRAME_FULL), "Focus:Hlf,Qtr,Low,Spt,Trk,Cont,Updt,Esc",
     "Focus: Half, Quarter, Low-res, Spot, Track, Contrast, Update, Esc"},
    {2, ANY_STATE, frame_bit(FRAME_TRACK), "Track:\x18\x19\x1B\x1A,Zoom,Full,Cont,Updt,Esc",
     "Track: \x18, \x19, \x1B, \x1A, Zoom, Full, Contrast, Update, Esc"},
    {2, ANY_STATE, frame_bit(FRAME_AUTOTRACK), "AutoTrack:0-9,Clear,Erase,Graph,Zoom,Esc", nullptr},
    {2, ANY_STATE,
     frame_bit(FRAME_HALF) | frame_bit(FRAME_QUARTER) | frame_bit(FRAME_LOW_RES) |
         frame_bit(FRAME_SPOT),
     "Focus: Full, Contrast, Update, Esc", nullptr},
    {3, ANY_STATE, ANY_FRAME, "X-Hair:Star,Cent,Back,Toggle,+M,-M,Esc",
     "Crosshair: Star, Centroid, Background, Toggle box size, +Mag, -Mag, Esc"},
    {4, ANY_STATE, ANY_FRAME, "Zoom: \x18, \x19, \x1B, \x1A, Enter, Esc", nullptr},
    {5, ANY_STATE, ANY_FRAME, "AutoTrack:0-9,Clear,Erase,Graph,Zoom,Esc", nullptr},
};

} // namespace

const char* key_legend_text(int16_t screen, int16_t focus_state, int16_t frame_mode, bool narrow) {
    const unsigned mode_bit = frame_mode >= 0 && frame_mode < 16 ? 1u << frame_mode : 0u;
    for (const LegendRow& row : LEGENDS) {
        if (row.screen != screen ||
            (row.frame_modes != ANY_FRAME && (row.frame_modes & mode_bit) == 0)) {
            continue;
        }
        if (row.focus_state != ANY_STATE && row.focus_state != focus_state) {
            continue;
        }
        return narrow || row.wide == nullptr ? row.narrow : row.wide;
    }
    return nullptr;
}

void draw_key_legend(int16_t screen) {
    const int y = screen_geometry.y_scale == 1 ? NARROW_LEGEND_Y : WIDE_LEGEND_Y;
    clear_screen_rect(0, y, gr_max_x(), y + screen_geometry.text_height);
    const char* text = key_legend_text(screen, focus.focus_state, settings.Focus_frame_mode,
                                       screen_geometry.x_scale == 1);
    if (text != nullptr) {
        gr_out_text((gr_max_x() - gr_text_width(text)) / 2, y, text);
    }
}
