// The Camera/Scope pull-down: the camera and telescope set-up forms and the link set-up.
#include "app/features.h"
#include "app/program_camera.h"
#include "app/setup_forms.h"
#include "textui/sub_menu.h"

namespace {

const SubMenuItem CAMERA_SCOPE_ITEMS[] = {
    {"Camera Setup...", 1, 'C', 0},
    {"Establish Com-Link", 1, 'E', 0},
    {"", 0, '-', 0},
    {"Telescope Setup...", 1, 'T', 0},
};

using SubMenuCommand = void (*)();

// The actions, parallel to the items; none for the separator.
const SubMenuCommand CAMERA_SCOPE_ACTIONS[] = {
    camera_setup_dialog,
    establish_program_link,
    nullptr,
    telescope_setup_dialog,
};

constexpr int CAMERA_SCOPE_ITEM_COUNT = sizeof CAMERA_SCOPE_ITEMS / sizeof CAMERA_SCOPE_ITEMS[0];
static_assert(CAMERA_SCOPE_ITEM_COUNT ==
              sizeof CAMERA_SCOPE_ACTIONS / sizeof CAMERA_SCOPE_ACTIONS[0]);

} // namespace

void camera_scope_command() {
    SubMenu menu = {.left = 40,
                    .top = 2,
                    .initial = 0,
                    .count = CAMERA_SCOPE_ITEM_COUNT,
                    .items = CAMERA_SCOPE_ITEMS};
    const int chosen = run_sub_menu(menu);
    if (chosen >= 0 && chosen < CAMERA_SCOPE_ITEM_COUNT &&
        CAMERA_SCOPE_ACTIONS[chosen] != nullptr) {
        CAMERA_SCOPE_ACTIONS[chosen]();
    }
}
