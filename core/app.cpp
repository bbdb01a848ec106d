#include "core/app.h"

#include "core/data_buffer.h"
#include "core/image_allocator.h"
#include "core/timing.h"
#include "imagefile/disk_error.h"
#include "platform/frontend.h"

#include <cstdlib>

AppGlobals app = {};
DataBuffer data_buffer = {};
uint8_t* ImageBuffer = nullptr;
uint8_t* zoom_save_buffer = nullptr;
uint8_t* render_buffer = nullptr;

void* (*image_allocate)(size_t bytes) = std::malloc;

namespace {

void break_handler() { shut_down(); }

uint8_t* allocate_once(uint8_t* current, size_t bytes) {
    return current != nullptr ? current : static_cast<uint8_t*>(image_allocate(bytes));
}

} // namespace

bool init_globals() {
    app = APP_DEFAULTS;
    data_buffer = {};
    // The buffers live for the whole run; a second start-up (tests) keeps them.
    ImageBuffer = allocate_once(ImageBuffer, IMAGE_BLOCK_BYTES);
    if (ImageBuffer == nullptr) {
        return false;
    }
    zoom_save_buffer = allocate_once(zoom_save_buffer, IMAGE_PIXELS);
    render_buffer = allocate_once(render_buffer, IMAGE_PIXELS);
    install_critical_error_handler();
    start_date_watch();
    plat_set_break_handler(break_handler);
    return true;
}

void quit_command() { app.quit_requested = 1; }
