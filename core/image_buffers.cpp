#include "core/app.h"
#include "core/image_allocator.h"

#include <cstdint>
#include <cstdlib>

uint8_t* ImageBuffer = nullptr;
uint8_t* zoom_save_buffer = nullptr;
uint8_t* render_buffer = nullptr;

void* (*image_allocate)(size_t bytes) = std::malloc;

namespace {

// The blocks as allocated; the public pointers may be pointed elsewhere for a while, these
// are what is freed.
struct OwnedBuffers {
    uint8_t* image = nullptr;
    uint8_t* zoom_save = nullptr;
    uint8_t* render = nullptr;
};

OwnedBuffers owned = {};

void allocate_once(uint8_t*& block, size_t bytes) {
    if (block == nullptr) {
        block = static_cast<uint8_t*>(image_allocate(bytes));
    }
}

} // namespace

bool allocate_image_buffers() {
    allocate_once(owned.image, IMAGE_BLOCK_BYTES);
    ImageBuffer = owned.image;
    if (owned.image == nullptr) {
        return false;
    }
    allocate_once(owned.zoom_save, IMAGE_PIXELS);
    allocate_once(owned.render, IMAGE_PIXELS);
    zoom_save_buffer = owned.zoom_save;
    render_buffer = owned.render;
    return true;
}

void release_image_buffers() {
    std::free(owned.image);
    std::free(owned.zoom_save);
    std::free(owned.render);
    owned = {};
    ImageBuffer = nullptr;
    zoom_save_buffer = nullptr;
    render_buffer = nullptr;
}
