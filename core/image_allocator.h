// The allocation of the image buffers, replaceable so that tests can make it fail.
#pragma once

#include <cstddef>

extern void* (*image_allocate)(size_t bytes);
