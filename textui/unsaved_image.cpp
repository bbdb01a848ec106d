#include "textui/unsaved_image.h"

#include "core/data_buffer.h"
#include "textui/question_box.h"

bool unsaved_image_may_go() {
    // As the data-buffer line has it: "Saved:No" for a new image and for a changed one.
    const DataBuffer& d = data_buffer;
    if (d.data_present == 0 || (d.new_data == 0 && d.modified == 0)) {
        return true;
    }
    return ask_yes_no("The image has not been saved. Go on? Y/N") == 1;
}
