// A downloaded frame as a FITS file in memory, for the client: BITPIX 8, the bottom line first
// (ROWORDER 'BOTTOM-UP'), with the keywords the program's FITS export writes.
#pragma once

#include "core/data_buffer.h"

#include <cstdint>
#include <string>

struct FitsFrame {
    const uint8_t* pixels = nullptr; // line by line, the top line first
    int width = 0;
    int lines = 0;
    int binning = 1;
    bool dark = false;
    const DataBuffer* record = nullptr; // exposure time, picture stamp, telescope, response
};

// False with why when the FITS library fails.
bool frame_fits_bytes(const FitsFrame& frame, std::string& fits, std::string& why);
