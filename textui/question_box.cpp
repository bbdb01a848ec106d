#include "textui/question_box.h"

#include "core/timing.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "textui/text_screen.h"
#include "textui/windows.h"

#include <cctype>

namespace {

constexpr TextRect QUESTION_RECT = {17, 8, 63, 10};
constexpr int QUESTION_COLUMN = 19;

enum class Answer { yes, no, none };

// What one key says; both codes of an extended key are taken, and it answers nothing.
Answer read_answer() {
    const int key = kbd_read();
    if (key == 0) {
        kbd_read();
        return Answer::none;
    }
    switch (std::toupper(key)) {
    case 'Y': return Answer::yes;
    case 'N':
    case KEY_ENTER:
    case KEY_ESC: return Answer::no;
    default: return Answer::none;
    }
}

} // namespace

int ask_yes_no(const char* question) {
    con_putc('\a');
    use_dialog_colours();
    draw_window(QUESTION_RECT, true, "Warning");
    con_goto(QUESTION_COLUMN, QUESTION_RECT.top + 1);
    con_puts(question);
    show_cursor();
    flush_keyboard();
    Answer answer = read_answer();
    while (answer == Answer::none) {
        con_putc('\a');
        answer = read_answer();
    }
    hide_cursor();
    park_cursor();
    use_screen_colours();
    restore_saved_area();
    return answer == Answer::yes ? 1 : 0;
}
