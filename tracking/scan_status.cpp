#include "tracking/scan_status.h"

#include "textui/message_box.h"

void show_scan_step(const char* name) {
    if (info_box_is_open()) {
        print_in_info_box(name, SCAN_STEP_X, SCAN_STEP_Y);
    }
}
