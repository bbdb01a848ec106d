#include "textui/message_box.h"

void show_no_data_alert() {
    show_alert("That command could not be completed since it requires the presence of image "
               "data.");
}
