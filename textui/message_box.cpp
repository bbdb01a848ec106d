#include "textui/message_box.h"

#include "core/timing.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "textui/text_screen.h"
#include "textui/windows.h"
#include "textui/wrap_text.h"

void (*before_alert)() = nullptr;

namespace {

constexpr TextRect ALERT_RECT = {5, 3, 75, 8};
constexpr int ALERT_TEXT_COLUMN = 8;
constexpr int ALERT_TEXT_WIDTH = 65;
constexpr int ALERT_PROMPT_COLUMN = 27;
constexpr int ALERT_PROMPT_ROW = 7;

constexpr TextRect INFO_RECT = {15, 3, 65, 10};
constexpr int INFO_TEXT_COLUMN = 18;
constexpr int INFO_TEXT_WIDTH = 45;

// Text starts on the first interior row; lines below the interior would be left on the
// screen when the box is taken down, so they are not drawn.
constexpr int interior_rows(TextRect rect) { return rect.bottom - rect.top - 1; }

struct InfoBoxState {
    bool open = false;
    uint32_t opened_at = 0; // tick_count() when the box went up
};

InfoBoxState info_box = {};

void wait_for_any_key() {
    if (kbd_read() == 0) {
        kbd_read();
    }
}

} // namespace

void show_alert(const char* message) {
    if (before_alert != nullptr) {
        before_alert();
    }
    if (info_box.open) {
        close_info_box(1);
    }
    con_putc('\a');
    use_dialog_colours();
    draw_window(ALERT_RECT, true, "Alert");
    wrap_text(message, ALERT_TEXT_COLUMN, ALERT_RECT.top + 1, ALERT_TEXT_WIDTH,
              interior_rows(ALERT_RECT));
    use_screen_colours();
    con_goto(ALERT_PROMPT_COLUMN, ALERT_PROMPT_ROW);
    con_puts(" Hit any key to Continue ");
    park_cursor();
    flush_keyboard();
    wait_for_any_key();
    restore_saved_area();
}

void show_info_box(const char* message) {
    // A second box replaces the first; keeping the first's picture as what lies under the
    // second would leave it on the screen.
    if (info_box.open) {
        restore_saved_area();
    }
    use_dialog_colours();
    draw_window(INFO_RECT, true, "For Your Info");
    wrap_text(message, INFO_TEXT_COLUMN, INFO_RECT.top + 1, INFO_TEXT_WIDTH,
              interior_rows(INFO_RECT));
    park_cursor();
    use_screen_colours();
    info_box.opened_at = tick_count();
    info_box.open = true;
}

void print_in_info_box(const char* text, int x, int y) {
    use_dialog_colours();
    con_goto(x + INFO_RECT.left, y + INFO_RECT.top);
    con_puts(text);
    park_cursor();
    use_screen_colours();
}

void close_info_box(int no_wait) {
    if (!info_box.open) {
        return;
    }
    if (no_wait == 0) {
        const uint32_t elapsed = tick_count() - info_box.opened_at;
        if (elapsed < INFO_BOX_MIN_TICKS) {
            wait_ticks(INFO_BOX_MIN_TICKS - elapsed);
        }
    }
    restore_saved_area();
    info_box.open = false;
}

bool info_box_is_open() { return info_box.open; }
