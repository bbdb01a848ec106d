#include "app/program.h"

#include "core/app.h"
#include "core/data_buffer.h"
#include "core/image_allocator.h"
#include "core/timing.h"
#include "imagefile/disk_error.h"
#include "platform/frontend.h"

namespace {

void break_handler() { shut_down(); }

} // namespace

bool init_globals() {
    app = APP_DEFAULTS;
    data_buffer = {};
    // The buffers live for the whole run; a second start-up (tests) keeps them.
    if (!allocate_image_buffers()) {
        return false;
    }
    install_critical_error_handler();
    start_date_watch();
    plat_set_break_handler(break_handler);
    install_program_hooks();
    return true;
}
