// The histogram screen: the sample counts of the image as a text table, ten levels a line,
// with the mean and the 1 % level below.
#include "display/render.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "textui/main_menu.h"
#include "textui/text_screen.h"

namespace {

constexpr int TABLE_LINES = 24; // levels 0-239; 240-255 are counted but not listed
constexpr int LEVELS_PER_LINE = 10;
constexpr int SUMMARY_ROW = 25;
constexpr int LEVEL_1_COLUMN = 25;
constexpr int PROMPT_COLUMN = 50;

} // namespace

void show_histogram_screen() {
    const HistogramResult& h = histogram;
    use_dialog_colours();
    con_clear();
    for (int l = 0; l < TABLE_LINES; ++l) {
        con_printf(" %3d   ", LEVELS_PER_LINE * l);
        for (int k = 0; k < LEVELS_PER_LINE; ++k) {
            con_printf("%7u", static_cast<unsigned>(h.counts[LEVELS_PER_LINE * l + k]));
        }
        con_printf("\r\n");
    }
    const double average =
        h.pixel_count != 0 ? static_cast<double>(h.weighted_sum) / h.pixel_count : 0.0;
    con_printf(" Average = %4.2f", average);
    con_goto(LEVEL_1_COLUMN, SUMMARY_ROW);
    con_printf("1%% Level = %3d", h.level_1);
    con_goto(PROMPT_COLUMN, SUMMARY_ROW);
    use_screen_colours();
    con_puts(" Hit any key to continue ");
    park_cursor();
    if (kbd_read() == 0) {
        kbd_read();
    }
    redraw_main_screen(1);
}
