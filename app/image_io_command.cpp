// The Image I/O pull-down: image files, their directories and the image's parameters.
#include "app/features.h"
#include "core/data_buffer.h"
#include "display/image_edits.h"
#include "imagefile/image_io.h"
#include "textui/message_box.h"
#include "textui/sub_menu.h"
#include "textui/unsaved_image.h"

#include <cstring>

namespace {

// A loaded file replaces the image in memory.
void load_after_question() {
    if (unsaved_image_may_go()) {
        load_image_command();
    }
}

struct ImageIoItem {
    const char* label; // empty for a separator
    bool needs_image;
    void (*action)();
};

const ImageIoItem IMAGE_IO_ITEMS[] = {
    {"Load...", false, load_after_question},
    {"Save...", true, save_image_command},
    {"Add Image...", true, add_image_command},
    {"Dark Subtract...", true, dark_subtract_command},
    {"", false, nullptr},
    {"Create Directory...", false, create_directory_command},
    {"Path/Filter...", false, path_filter_dialog},
    {"", false, nullptr},
    {"Edit Parameters...", true, image_parameters_dialog},
};

constexpr int IMAGE_IO_ITEM_COUNT = sizeof IMAGE_IO_ITEMS / sizeof IMAGE_IO_ITEMS[0];
// One hotkey an item, "-" for a separator.
constexpr const char IMAGE_IO_HOTKEYS[] = "LSAD-CP-E";
static_assert(sizeof IMAGE_IO_HOTKEYS - 1 == IMAGE_IO_ITEM_COUNT);

} // namespace

void image_io_command() {
    SubMenuItem items[IMAGE_IO_ITEM_COUNT];
    for (int i = 0; i < IMAGE_IO_ITEM_COUNT; ++i) {
        const char* label = IMAGE_IO_ITEMS[i].label;
        items[i] = {label, static_cast<uint8_t>(label[0] != '\0' ? 1 : 0),
                    static_cast<uint8_t>(IMAGE_IO_HOTKEYS[i]), 0};
    }
    SubMenu menu = {
        .left = 28, .top = 2, .initial = 0, .count = IMAGE_IO_ITEM_COUNT, .items = items};
    const int chosen = run_sub_menu(menu);
    if (chosen < 0 || chosen >= IMAGE_IO_ITEM_COUNT || IMAGE_IO_ITEMS[chosen].action == nullptr) {
        return;
    }
    if (IMAGE_IO_ITEMS[chosen].needs_image && data_buffer.data_present == 0) {
        show_no_data_alert();
        return;
    }
    IMAGE_IO_ITEMS[chosen].action();
}
