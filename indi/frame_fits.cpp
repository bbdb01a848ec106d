/*
 * Builds a one-image FITS file in a heap buffer and returns its bytes as a string. The picture's
 * lines are copied in reverse order, and the header is filled from the frame and its camera
 * record. One status value runs through the creating and writing calls: once it holds an error the
 * later ones do nothing, so it is checked only at the end.
 */
#include "indi/frame_fits.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fitsio.h>
#include <vector>

namespace {

constexpr double MM_PER_INCH = 25.4;
constexpr double PIXEL_WIDTH_UM = 13.75;
constexpr double PIXEL_HEIGHT_UM = 16.0;
constexpr int FITS_BLOCK_BYTES = 2880;
// Two-digit years from 80 up belong to the 1900s: 80 gives 1980, while 79 gives 2079.
constexpr int FIRST_STAMP_YEAR_OF_1900S = 80;

// FITS header text takes printable ASCII; the note may hold other characters.
std::string printable(const char* text) {
    // Each byte outside the range becomes one '?', so the length stays the same and a two-byte
    // UTF-8 character turns into two.
    std::string out = text;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E) {
            c = '?';
        }
    }
    return out;
}

// DATE-OBS from a picture stamp ("Picture taken 12/21/25 at 23:59:58"); false when the note is
// none.
bool stamp_date(const char* note, char* date, size_t size) {
    int month = 0, day = 0, yy = 0, hour = 0, minute = 0, second = 0;
    // All six numbers must convert, so an empty note or other text gives false and leaves date
    // untouched. The note puts the month first: 12/21/25 becomes 2025-12-21.
    if (std::sscanf(note, "Picture taken %2d/%2d/%2d at %2d:%2d:%2d", &month, &day, &yy, &hour,
                    &minute, &second) != 6) {
        return false;
    }
    const int year = yy >= FIRST_STAMP_YEAR_OF_1900S ? 1900 + yy : 2000 + yy;
    std::snprintf(date, size, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    return true;
}

void write_keys(fitsfile* f, const FitsFrame& frame, int& status) {
    const DataBuffer& r = *frame.record;
    char roworder[] = "BOTTOM-UP";
    char instrument[] = "KV-9";
    char type[16];
    std::snprintf(type, sizeof type, "%s", frame.dark ? "Dark Frame" : "Light Frame");
    fits_update_key_str(f, "ROWORDER", roworder, "the first row is the bottom of the picture",
                        &status);
    fits_update_key_str(f, "INSTRUME", instrument, "camera", &status);
    fits_update_key_str(f, "IMAGETYP", type, "frame type", &status);
    fits_update_key_fixdbl(f, "EXPTIME", r.exposure_time / 100.0, 2, "[s] exposure time", &status);
    fits_update_key_fixdbl(f, "FOCALLEN", r.focal_length * MM_PER_INCH, 3,
                           "[mm] telescope focal length", &status);
    // The area is in square inches, so the factor applies twice: 10 becomes 6451.6 mm2.
    fits_update_key_fixdbl(f, "APTAREA", r.aperture_area * MM_PER_INCH * MM_PER_INCH, 3,
                           "[mm2] telescope aperture area", &status);
    fits_update_key_fixdbl(f, "XPIXSZ", PIXEL_WIDTH_UM * frame.binning, 2,
                           "[um] pixel width, binning included", &status);
    fits_update_key_fixdbl(f, "YPIXSZ", PIXEL_HEIGHT_UM * frame.binning, 2,
                           "[um] pixel height, binning included", &status);
    long binning = frame.binning;
    fits_update_key_lng(f, "XBINNING", binning, "binning across", &status);
    fits_update_key_lng(f, "YBINNING", binning, "binning down", &status);
    fits_update_key_fixdbl(f, "RESPONSE", r.response, 3, "photometric response factor", &status);
    char date[32];
    if (stamp_date(r.note, date, sizeof date)) {
        fits_update_key_str(f, "DATE-OBS", date, "end of download, clock of the taking PC",
                            &status);
    }
    if (r.note[0] != '\0') {
        fits_write_comment(f, printable(r.note).c_str(), &status);
    }
}

std::string fits_error(int status) {
    char text[FLEN_STATUS] = "";
    fits_get_errstatus(status, text);
    return std::string("FITS library: ") + text;
}

} // namespace

bool frame_fits_bytes(const FitsFrame& frame, std::string& fits, std::string& why) {
    size_t size = FITS_BLOCK_BYTES;
    void* memory = std::malloc(size);
    if (memory == nullptr) {
        why = "out of memory";
        return false;
    }
    fitsfile* f = nullptr;
    int status = 0;
    // The library grows the buffer through realloc and updates memory and size; the buffer stays
    // this function's to free.
    fits_create_memfile(&f, &memory, &size, FITS_BLOCK_BYTES, std::realloc, &status);
    long axes[2] = {frame.width, frame.lines};
    fits_create_img(f, BYTE_IMG, 2, axes, &status);
    write_keys(f, frame, status);
    fits_write_date(f, &status);
    // FITS rows go up from the bottom of the picture.
    const size_t width = static_cast<size_t>(frame.width);
    std::vector<uint8_t> rows(width * static_cast<size_t>(frame.lines));
    for (int line = 0; line < frame.lines; ++line) {
        std::memcpy(&rows[static_cast<size_t>(frame.lines - 1 - line) * width],
                    frame.pixels + static_cast<size_t>(line) * width, width);
    }
    fits_write_img(f, TBYTE, 1, static_cast<LONGLONG>(rows.size()), rows.data(), &status);
    // The checksums cover header and data, so this comes after the last change to either.
    fits_write_chksum(f, &status);
    const int write_status = status;
    // Closing gets its own status, so an earlier write error is kept and wins in the message.
    int close_status = 0;
    if (f != nullptr) {
        fits_close_file(f, &close_status);
    }
    const bool ok = write_status == 0 && close_status == 0;
    if (ok) {
        // The buffer is read only after closing, which may still flush data into it and move it.
        fits.assign(static_cast<const char*>(memory), size);
    } else {
        why = fits_error(write_status != 0 ? write_status : close_status);
    }
    std::free(memory);
    return ok;
}
