#include "imagefile/image_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The slice as text, up to its first zero byte.
std::string slice_text(const uint8_t* slice, int chars) {
    std::string text;
    for (int i = 0; i < chars && slice[i] != 0; ++i) {
        text += static_cast<char>(slice[i]);
    }
    return text;
}

size_t skip_blanks(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    return i;
}

size_t skip_digits(const std::string& text, size_t i) {
    while (i < text.size() && is_digit(text[i])) {
        ++i;
    }
    return i;
}

size_t skip_sign(const std::string& text, size_t i) {
    return i < text.size() && (text[i] == '+' || text[i] == '-') ? i + 1 : i;
}

// Not a number (a damaged setting) counts as the lower limit.
double limited(double value, double low, double high) {
    if (!(value >= low)) {
        return low;
    }
    return value > high ? high : value;
}

float read_limited(const uint8_t* record, int offset, float fallback, double low, double high,
                   bool& read) {
    double value = fallback;
    read = read_float_slice(record + offset, HEADER_NUMBER_CHARS, value);
    return static_cast<float>(limited(read ? value : fallback, low, high));
}

// The value in "%#10.3f" when that fits the 10 characters of its slice, else with as many
// decimals as fit, else in exponent form.
void write_float_slice(float value, char* slice) {
    const double v = value;
    char text[64];
    for (const char* format : {"%#10.3f", "%#10.2f", "%#10.1f", "%10.0f"}) {
        if (std::snprintf(text, sizeof text, format, v) <= HEADER_NUMBER_CHARS) {
            std::memcpy(slice, text, HEADER_NUMBER_CHARS);
            return;
        }
    }
    for (int digits = 4; digits >= 0; --digits) {
        if (std::snprintf(text, sizeof text, "%10.*e", digits, v) <= HEADER_NUMBER_CHARS) {
            break;
        }
    }
    std::memcpy(slice, text, HEADER_NUMBER_CHARS);
}

} // namespace

bool read_long_slice(const uint8_t* slice, int chars, long long& value) {
    const std::string text = slice_text(slice, chars);
    const size_t start = skip_blanks(text);
    const size_t digits = skip_sign(text, start);
    const size_t end = skip_digits(text, digits);
    if (end == digits) {
        return false;
    }
    value = std::strtoll(text.c_str() + start, nullptr, 10);
    return true;
}

bool read_float_slice(const uint8_t* slice, int chars, double& value) {
    const std::string text = slice_text(slice, chars);
    const size_t start = skip_blanks(text);
    const size_t whole = skip_sign(text, start);
    size_t end = skip_digits(text, whole);
    size_t digit_count = end - whole;
    if (end < text.size() && text[end] == '.') {
        const size_t fraction_end = skip_digits(text, end + 1);
        digit_count += fraction_end - (end + 1);
        end = fraction_end;
    }
    if (digit_count == 0) {
        return false;
    }
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        const size_t exponent = skip_sign(text, end + 1);
        const size_t exponent_end = skip_digits(text, exponent);
        if (exponent_end > exponent) {
            end = exponent_end;
        }
    }
    value = std::strtod(text.substr(start, end - start).c_str(), nullptr);
    return true;
}

std::string utc_offset_text(int minutes_east) {
    const int size = minutes_east < 0 ? -minutes_east : minutes_east;
    char text[32];
    std::snprintf(text, sizeof text, "UTC%c%02d:%02d", minutes_east < 0 ? '-' : '+', size / 60,
                  size % 60);
    return text;
}

bool read_utc_offset(const uint8_t* slice, int& minutes_east) {
    const char* t = reinterpret_cast<const char*>(slice);
    const auto digit = [&](int i) { return is_digit(t[i]) ? t[i] - '0' : -1; };
    const int h1 = digit(4), h2 = digit(5), m1 = digit(7), m2 = digit(8);
    if (std::memcmp(t, "UTC", 3) != 0 || (t[3] != '+' && t[3] != '-') || t[6] != ':' || h1 < 0 ||
        h2 < 0 || m1 < 0 || m2 < 0 || m1 > 5 || slice[HEADER_ZONE_CHARS] != 0) {
        return false;
    }
    const int size = (h1 * 10 + h2) * 60 + m1 * 10 + m2;
    if (size > UTC_OFFSET_MAX_MINUTES) {
        return false;
    }
    minutes_east = t[3] == '-' ? -size : size;
    return true;
}

ImageHeader image_header_of(const DataBuffer& data) {
    ImageHeader h;
    std::memcpy(h.note, data.note, sizeof h.note);
    h.note[IMAGE_NOTE_CHARS] = '\0';
    h.exposure_time = data.exposure_time;
    h.focal_length = data.focal_length;
    h.aperture_area = data.aperture_area;
    h.response = data.response;
    h.stamp_zone_known = data.stamp_zone_known != 0;
    h.stamp_utc_offset_minutes = data.stamp_utc_offset_minutes;
    return h;
}

void format_image_header(const ImageHeader& header, uint8_t* record) {
    std::memset(record, 0, IMAGE_RECORD_BYTES);
    char* text = reinterpret_cast<char*>(record);
    char note[HEADER_EXPOSURE_OFFSET + 1];
    std::snprintf(note, sizeof note, "%c%-78s", IMAGE_HEADER_TEXT_CHARS, header.note);
    std::memcpy(text, note, HEADER_EXPOSURE_OFFSET);
    // Only an exposure below -999999999 is too wide for "%10ld".
    const long exposure = header.exposure_time < -999999999L ? -999999999L : header.exposure_time;
    char number[HEADER_NUMBER_CHARS + 1];
    std::snprintf(number, sizeof number, "%10ld", exposure);
    std::memcpy(text + HEADER_EXPOSURE_OFFSET, number, HEADER_NUMBER_CHARS);
    write_float_slice(header.focal_length, text + HEADER_FOCAL_LENGTH_OFFSET);
    write_float_slice(header.aperture_area, text + HEADER_APERTURE_OFFSET);
    write_float_slice(header.response, text + HEADER_RESPONSE_OFFSET);
    if (header.stamp_zone_known) {
        const std::string zone = utc_offset_text(header.stamp_utc_offset_minutes);
        std::memcpy(text + HEADER_ZONE_OFFSET, zone.data(),
                    std::min<size_t>(zone.size(), HEADER_ZONE_CHARS));
    }
}

const char* image_header_problem(const uint8_t* record) {
    if (record[0] != IMAGE_HEADER_TEXT_CHARS) {
        return "its header does not start with the byte 118";
    }
    for (int i = 1; i <= IMAGE_HEADER_TEXT_CHARS; ++i) {
        if (record[i] < 0x20 || record[i] == 0x7F) {
            return "its header holds a control character";
        }
    }
    return "";
}

HeaderReading read_image_header(const uint8_t* record, const HeaderFallbacks& fallbacks) {
    HeaderReading r;
    ImageHeader& h = r.header;
    int length = 0;
    for (; length < IMAGE_NOTE_CHARS && record[HEADER_NOTE_OFFSET + length] != 0; ++length) {
        const uint8_t c = record[HEADER_NOTE_OFFSET + length];
        // Control characters would move the cursor where the note is shown.
        h.note[length] = c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
    }
    while (length > 0 && h.note[length - 1] == ' ') {
        --length;
    }
    h.note[length] = '\0';

    long long exposure = EXPOSURE_UNREADABLE_HUNDREDTHS;
    r.exposure_read =
        read_long_slice(record + HEADER_EXPOSURE_OFFSET, HEADER_NUMBER_CHARS, exposure);
    if (!r.exposure_read) {
        exposure = EXPOSURE_UNREADABLE_HUNDREDTHS;
    }
    h.exposure_time =
        static_cast<int32_t>(exposure < EXPOSURE_MIN_HUNDREDTHS   ? EXPOSURE_MIN_HUNDREDTHS
                             : exposure > EXPOSURE_MAX_HUNDREDTHS ? EXPOSURE_MAX_HUNDREDTHS
                                                                  : exposure);
    h.focal_length =
        read_limited(record, HEADER_FOCAL_LENGTH_OFFSET, fallbacks.focal_length,
                     FOCAL_LENGTH_MIN_INCHES, FOCAL_LENGTH_MAX_INCHES, r.focal_length_read);
    h.aperture_area =
        read_limited(record, HEADER_APERTURE_OFFSET, fallbacks.aperture_area,
                     APERTURE_MIN_SQUARE_INCHES, APERTURE_MAX_SQUARE_INCHES, r.aperture_read);
    h.response = read_limited(record, HEADER_RESPONSE_OFFSET, fallbacks.response, RESPONSE_MIN,
                              RESPONSE_MAX, r.response_read);
    int minutes_east = 0;
    h.stamp_zone_known = read_utc_offset(record + HEADER_ZONE_OFFSET, minutes_east);
    h.stamp_utc_offset_minutes = static_cast<int16_t>(h.stamp_zone_known ? minutes_east : 0);
    return r;
}
