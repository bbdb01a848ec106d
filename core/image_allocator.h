// The image buffers' one owner: they are allocated here, released here, and nowhere else.
#pragma once

#include <cstddef>

// How the buffers are allocated; replaceable so that tests can make it fail.
extern void* (*image_allocate)(size_t bytes);

// Allocates whichever of the three buffers is not allocated yet, the image buffer first and
// the zoom buffer before the render buffer, and points ImageBuffer, zoom_save_buffer and
// render_buffer at them (again, should something have pointed them elsewhere). False when
// the image buffer cannot be had; a zoom or render buffer that cannot is left null.
bool allocate_image_buffers();
// Frees the three buffers and sets their pointers to null.
void release_image_buffers();
