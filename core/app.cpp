#include "core/app.h"

#include "core/data_buffer.h"

AppGlobals app = {};
DataBuffer data_buffer = {};
