#include "app/features.h"
#include "app/program.h"

#include "display/graphics_mode.h"
#include "guideserver/guide_server.h"

void run_main_loop_pass() {
    guide_server_poll();
    const ViewPass pass = view_for_state(app.app_state);
    if (pass != nullptr) {
        pass();
    } else {
        // A state whose view is not built: back to the menu rather than a loop that spins.
        leave_graphics();
    }
}
