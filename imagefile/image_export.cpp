#include "imagefile/image_export.h"

#include "core/pixel_scale.h"
#include "platform/clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fitsio.h>
#include <png.h>
#include <vector>

namespace {

constexpr int FITS_BLOCK_BYTES = 2880;
// Two-digit years of a picture stamp from this one on are in the 1900s.
constexpr int FIRST_STAMP_YEAR_OF_1900S = 80;

// FITS header text and PNG text chunks take printable ASCII; the note may hold other
// code page 437 characters.
std::string printable(const char* text) {
    std::string out = text;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E) {
            c = '?';
        }
    }
    return out;
}

bool header_number_readable(const uint8_t* record, int offset, bool integer) {
    long long whole = 0;
    double real = 0.0;
    return integer ? read_long_slice(record + offset, HEADER_NUMBER_CHARS, whole)
                   : read_float_slice(record + offset, HEADER_NUMBER_CHARS, real);
}

// Why the header record is not one the program writes, or "" when it is.
std::string header_problem(const uint8_t* record) {
    const std::string problem = image_header_problem(record);
    if (!problem.empty()) {
        return problem;
    }
    struct Number {
        int offset;
        bool integer;
        const char* name;
    };
    const Number numbers[] = {
        {HEADER_EXPOSURE_OFFSET, true, "exposure time"},
        {HEADER_FOCAL_LENGTH_OFFSET, false, "focal length"},
        {HEADER_APERTURE_OFFSET, false, "aperture area"},
        {HEADER_RESPONSE_OFFSET, false, "response factor"},
    };
    for (const Number& n : numbers) {
        if (!header_number_readable(record, n.offset, n.integer)) {
            return std::string("its header's ") + n.name + " is not a number";
        }
    }
    return "";
}

std::string fits_error(int status) {
    char text[FLEN_STATUS] = "";
    fits_get_errstatus(status, text);
    return std::string("FITS library: ") + text;
}

// FITS dates are in UTC; the picture stamp is the local clock of the computer that took
// the picture, in the zone the image file records. A file that records none (an older one)
// is read in this computer's zone (TZ), and the header says so.
void write_date_obs(fitsfile* f, const ImageHeader& h, int& status) {
    StampTime t;
    if (!picture_stamp_time(h.note, t)) {
        return;
    }
    int minutes_east = h.stamp_utc_offset_minutes;
    if (!h.stamp_zone_known &&
        !plat_utc_offset_minutes({t.year, t.month, t.day}, {t.hour, t.minute, t.second, 0},
                                 minutes_east)) {
        return;
    }
    const StampTime utc = stamp_in_utc(t, minutes_east);
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", utc.year, utc.month, utc.day,
                  utc.hour, utc.minute, utc.second);
    const std::string zone = utc_offset_text(minutes_east);
    const std::string comment = h.stamp_zone_known
                                    ? "[UTC] stamp of " + zone + ", after readout"
                                    : "[UTC] stamp after readout, in this host's zone";
    char comment_text[FLEN_COMMENT];
    std::snprintf(comment_text, sizeof comment_text, "%s", comment.c_str());
    fits_update_key_str(f, "DATE-OBS", date, comment_text, &status);
    if (!h.stamp_zone_known) {
        // Two cards, each whole.
        const std::string assumed =
            "it is read as this computer's local time (" + zone + " on that date).";
        fits_write_comment(
            f, "DATE-OBS: the image file does not record its picture stamp's time zone;", &status);
        fits_write_comment(f, assumed.c_str(), &status);
    }
}

void write_fits_keys(fitsfile* f, const FitsFrame& frame, int& status) {
    const ImageHeader& h = frame.header;
    char roworder[] = "BOTTOM-UP";
    char instrument[16];
    std::snprintf(instrument, sizeof instrument, "%s", INSTRUMENT_NAME);
    fits_update_key_str(f, "ROWORDER", roworder, "the first row is the bottom of the picture",
                        &status);
    fits_update_key_str(f, "INSTRUME", instrument, "camera", &status);
    fits_update_key_fixdbl(f, "EXPTIME", h.exposure_time / 100.0, 2, "[s] exposure time", &status);
    fits_update_key_fixdbl(f, "FOCALLEN", h.focal_length * MM_PER_INCH, 3,
                           "[mm] telescope focal length", &status);
    fits_update_key_fixdbl(f, "APTAREA", h.aperture_area * MM_PER_INCH * MM_PER_INCH, 3,
                           "[mm2] telescope aperture area", &status);
    fits_update_key_fixdbl(f, "XPIXSZ", PIXEL_WIDTH_UM * frame.binning, 2, "[um] pixel width",
                           &status);
    fits_update_key_fixdbl(f, "YPIXSZ", PIXEL_HEIGHT_UM * frame.binning, 2, "[um] pixel height",
                           &status);
    if (frame.binning > 1) {
        long binning = frame.binning;
        fits_update_key_lng(f, "XBINNING", binning, "pixels binned across", &status);
        fits_update_key_lng(f, "YBINNING", binning, "pixels binned down", &status);
    }
    if (frame.image_type != nullptr) {
        char type[FLEN_VALUE];
        std::snprintf(type, sizeof type, "%s", frame.image_type);
        fits_update_key_str(f, "IMAGETYP", type, "frame type", &status);
    }
    fits_update_key_fixdbl(f, "RESPONSE", h.response, 3, "photometric response factor", &status);
    write_date_obs(f, h, status);
    if (h.note[0] != '\0') {
        fits_write_comment(f, printable(h.note).c_str(), &status);
    }
}

void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

void flush_nothing(png_structp) {}

} // namespace

bool parse_image_file(const std::string& bytes, ImageFileContents& out, std::string& why) {
    if (bytes.size() != static_cast<size_t>(IMAGE_FILE_BYTES)) {
        why = "is " + std::to_string(bytes.size()) + " bytes long, not " +
              std::to_string(IMAGE_FILE_BYTES);
        return false;
    }
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const std::string problem = header_problem(data + IMAGE_PIXELS);
    if (!problem.empty()) {
        why = problem;
        return false;
    }
    std::memcpy(out.pixels, data, IMAGE_PIXELS);
    // Readable numbers are only limited; the fallbacks are not used.
    out.header = read_image_header(data + IMAGE_PIXELS, {}).header;
    return true;
}

StampTime stamp_in_utc(const StampTime& t, int minutes_east) {
    using namespace std::chrono;
    const sys_days day = year_month_day{year{t.year}, month{static_cast<unsigned>(t.month)},
                                        std::chrono::day{static_cast<unsigned>(t.day)}};
    const sys_seconds moment =
        day + hours{t.hour} + minutes{t.minute - minutes_east} + seconds{t.second};
    const sys_days utc_day = floor<days>(moment);
    const year_month_day ymd{utc_day};
    const hh_mm_ss<seconds> hms{moment - utc_day};
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(hms.hours().count()),
            static_cast<int>(hms.minutes().count()),
            static_cast<int>(hms.seconds().count())};
}

bool picture_stamp_time(const char* note, StampTime& t) {
    int yy = 0;
    if (std::sscanf(note, "Picture taken %2d/%2d/%2d at %2d:%2d:%2d", &t.month, &t.day, &yy,
                    &t.hour, &t.minute, &t.second) != 6) {
        return false;
    }
    t.year = yy >= FIRST_STAMP_YEAR_OF_1900S ? 1900 + yy : 2000 + yy;
    constexpr int DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = t.year % 4 == 0 && (t.year % 100 != 0 || t.year % 400 == 0);
    return yy >= 0 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= DAYS[t.month - 1] - (t.month == 2 && !leap ? 1 : 0) && t.hour >= 0 &&
           t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

bool frame_fits_bytes(const FitsFrame& frame, std::string& fits, std::string& why) {
    size_t size = FITS_BLOCK_BYTES;
    void* memory = std::malloc(size);
    if (memory == nullptr) {
        why = "out of memory";
        return false;
    }
    fitsfile* f = nullptr;
    int status = 0;
    fits_create_memfile(&f, &memory, &size, FITS_BLOCK_BYTES, std::realloc, &status);
    long axes[2] = {frame.width, frame.lines};
    fits_create_img(f, BYTE_IMG, 2, axes, &status);
    write_fits_keys(f, frame, status);
    fits_write_date(f, &status);
    // FITS rows go up from the bottom of the picture.
    const size_t width = static_cast<size_t>(frame.width);
    std::vector<uint8_t> rows(width * static_cast<size_t>(frame.lines));
    for (int line = 0; line < frame.lines; ++line) {
        std::memcpy(&rows[static_cast<size_t>(frame.lines - 1 - line) * width],
                    frame.pixels + static_cast<size_t>(line) * width, width);
    }
    fits_write_img(f, TBYTE, 1, static_cast<LONGLONG>(rows.size()), rows.data(), &status);
    fits_write_chksum(f, &status);
    const int write_status = status;
    int close_status = 0;
    if (f != nullptr) {
        fits_close_file(f, &close_status);
    }
    const bool ok = write_status == 0 && close_status == 0;
    if (ok) {
        fits.assign(static_cast<const char*>(memory), size);
    } else {
        why = fits_error(write_status != 0 ? write_status : close_status);
    }
    std::free(memory);
    return ok;
}

bool image_fits_bytes(const ImageFileContents& image, std::string& fits, std::string& why) {
    return frame_fits_bytes({.pixels = image.pixels, .header = image.header}, fits, why);
}

bool image_png_bytes(const ImageFileContents& image, std::string& png_out, std::string& why) {
    png_out.clear();
    // Made before the library's error return point, which would skip its destructor.
    std::string comment = printable(image.header.note);
    char key[] = "Comment";
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        why = "PNG library failed";
        return false;
    }
    png_set_write_fn(png, &png_out, append_png_bytes, flush_nothing);
    png_set_IHDR(png, info, IMAGE_WIDTH, IMAGE_LINES, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_text text = {};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = key;
    text.text = comment.data();
    if (!comment.empty()) {
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    for (int line = 0; line < IMAGE_LINES; ++line) {
        png_write_row(png, image.pixels + line * IMAGE_WIDTH);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
