#include "core/config.h"

#include "core/data_buffer.h"
#include "core/settings.h"
#include "platform/files.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

Settings settings = {};
void (*after_read_config)() = nullptr;

namespace {

int last_write_error = 0;

enum class Kind { Float3, Float2, Int16, Int32, Text };

struct ConfigField {
    const char* key;
    Kind kind;
    size_t offset;
    size_t text_max = 0; // most characters of a text field
};

#define FIELD(key, member, kind)                                                                   \
    { key, Kind::kind, offsetof(Settings, member) }
#define TEXT(key, member)                                                                          \
    { key, Kind::Text, offsetof(Settings, member), sizeof(Settings::member) - 1 }

// The file's lines, in order.
constexpr ConfigField FIELDS[CONFIG_LINE_COUNT] = {
    FIELD("Focal_length", Focal_length, Float3),
    FIELD("Area", Area, Float3),
    FIELD("Cal_factor", Cal_factor, Float3),
    TEXT("Path", Path),
    FIELD("Desired_baud_rate", Desired_baud_rate, Int16),
    FIELD("Actual_baud_rate", Actual_baud_rate, Int16),
    FIELD("Com_port", Com_port, Int16),
    TEXT("File_filter", File_filter),
    FIELD("Imaging_time", Imaging_time, Int32),
    FIELD("Focus_line_start", Focus_line_start, Int16),
    FIELD("Focus_pixel_start", Focus_pixel_start, Int16),
    FIELD("Track_line_start", Track_line_start, Int16),
    FIELD("Track_pixel_start", Track_pixel_start, Int16),
    FIELD("Focus_frame_mode", Focus_frame_mode, Int16),
    FIELD("Focus_delay", Focus_delay, Int16),
    FIELD("Focus_contrast", Focus_contrast, Int16),
    FIELD("Focus_zoom", Focus_zoom, Int16),
    FIELD("Contrast_background", Contrast_background, Int16),
    FIELD("Contrast_range", Contrast_range, Int16),
    FIELD("Auto_contrast", Auto_contrast, Int16),
    FIELD("Smoothing", Smoothing, Int16),
    FIELD("Negative", Negative, Int16),
    FIELD("Grey_scale", Grey_scale, Int16),
    FIELD("Photo_mode", Photo_mode, Int16),
    FIELD("Aspect_ratio", Aspect_ratio, Float3),
    FIELD("Video_card", Video_card, Int16),
    FIELD("Color_display", Color_display, Int16),
    FIELD("Grab_display", Grab_display, Int16),
    FIELD("Grab_contrast", Grab_contrast, Int16),
    FIELD("Grab_delay", Grab_delay, Int16),
    FIELD("X+_Hyster", X_plus_Hyster, Int16),
    FIELD("X+_Speed", X_plus_Speed, Int16),
    FIELD("X-_Hyster", X_minus_Hyster, Int16),
    FIELD("X-_Speed", X_minus_Speed, Int16),
    FIELD("Y+_Hyster", Y_plus_Hyster, Int16),
    FIELD("Y+_Speed", Y_plus_Speed, Int16),
    FIELD("Y-_Hyster", Y_minus_Hyster, Int16),
    FIELD("Y-_Speed", Y_minus_Speed, Int16),
    FIELD("X_Min", X_Min, Int16),
    FIELD("X_Max", X_Max, Int16),
    FIELD("Y_Center", Y_Center, Int16),
    FIELD("X_Dir", X_Dir, Int16),
    FIELD("Y_Dir", Y_Dir, Int16),
    FIELD("Period", Period, Int16),
    FIELD("Mode", Mode, Int16),
    FIELD("Box_Size", Box_Size, Int16),
    FIELD("Move_Dir", Move_Dir, Int16),
    FIELD("Move_Time", Move_Time, Int16),
    FIELD("Max_move", Max_move, Int16),
    FIELD("Error_diam", Error_diam, Int16),
    FIELD("Show_accum_mode", Show_accum_mode, Int16),
    FIELD("Dead_time", Dead_time, Int16),
    FIELD("Min_move", Min_move, Int16),
    FIELD("Aggressiveness", Aggressiveness, Float2),
    FIELD("Average_count", Average_count, Int16),
};

#undef FIELD
#undef TEXT

template <typename T> T& member(Settings& s, const ConfigField& field) {
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(&s) + field.offset);
}

// Reads the text the way a formatted scanner does: white space is skipped before each
// item, and an item stops at the first character that cannot belong to it, which is then
// left for the next item.
struct Scanner {
    const char* p;
    const char* end;

    void skip_space() {
        while (p < end && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
    }
    // A token of at most max printable characters (at least one); a control character
    // such as a NUL ends it like a blank, and is then left to break the next item.
    bool token(size_t max, char* out) {
        skip_space();
        size_t n = 0;
        while (p < end && n<max&& static_cast<unsigned char>(*p)> ' ' && *p != 0x7F) {
            if (out != nullptr)
                out[n] = *p;
            ++n;
            ++p;
        }
        if (out != nullptr)
            out[n] = '\0';
        return n > 0;
    }
    bool literal(char c) {
        skip_space();
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }
    // A decimal integer; one that does not fit the field's range does not match.
    bool integer(long min, long max, long& value) {
        skip_space();
        const char* q = p;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        const char* digits = q;
        while (q < end && std::isdigit(static_cast<unsigned char>(*q)))
            ++q;
        if (q == digits || q - p > 20)
            return false;
        const std::string text(p, q);
        errno = 0;
        const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
        if (errno != 0 || parsed < min || parsed > max)
            return false;
        value = static_cast<long>(parsed);
        p = q;
        return true;
    }
    // A decimal floating-point number: sign, digits with an optional point, exponent.
    bool decimal(float& value) {
        skip_space();
        const char* q = p;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        int digits = 0;
        while (q < end && std::isdigit(static_cast<unsigned char>(*q)))
            ++q, ++digits;
        if (q < end && *q == '.') {
            ++q;
            while (q < end && std::isdigit(static_cast<unsigned char>(*q)))
                ++q, ++digits;
        }
        if (digits == 0)
            return false;
        if (q < end && (*q == 'e' || *q == 'E')) {
            const char* e = q + 1;
            if (e < end && (*e == '+' || *e == '-'))
                ++e;
            const char* exp_digits = e;
            while (e < end && std::isdigit(static_cast<unsigned char>(*e)))
                ++e;
            if (e > exp_digits)
                q = e;
        }
        const std::string text(p, q);
        const float parsed = std::strtof(text.c_str(), nullptr);
        if (!std::isfinite(parsed))
            return false;
        value = parsed;
        p = q;
        return true;
    }
};

bool read_field(Scanner& in, Settings& s, const ConfigField& field) {
    if (!in.token(static_cast<size_t>(-1), nullptr) || !in.literal('=')) {
        return false;
    }
    long value = 0;
    switch (field.kind) {
    case Kind::Float3:
    case Kind::Float2: return in.decimal(member<float>(s, field));
    case Kind::Int16:
        if (!in.integer(INT16_MIN, INT16_MAX, value))
            return false;
        member<int16_t>(s, field) = static_cast<int16_t>(value);
        return true;
    case Kind::Int32:
        if (!in.integer(INT32_MIN, INT32_MAX, value))
            return false;
        member<int32_t>(s, field) = static_cast<int32_t>(value);
        return true;
    case Kind::Text: return in.token(field.text_max, &member<char>(s, field));
    }
    return false;
}

// The ranges of the forms that edit the numbers, in the settings' own units: a value out of
// range in a hand-edited file is limited as its form limits a typed one (a negative
// exposure would otherwise reach the camera as 654 s, a speed of 0 make every correction
// as long as the largest move allows).
template <typename T> struct Limit {
    T Settings::*field;
    T min, max;
};

constexpr Limit<int32_t> WHOLE_32_LIMITS[] = {
    {&Settings::Imaging_time, 1, 60000}, // Grab and Focus: 0.01-600 s
};

constexpr Limit<int16_t> WHOLE_16_LIMITS[] = {
    // Grab, Focus and Display; the Grab form's exposure delay, in seconds.
    {&Settings::Contrast_background, 0, 255},
    {&Settings::Contrast_range, 1, 255},
    {&Settings::Grab_delay, 0, 99},
    // Relay Setup: 0.0-9.9 s.
    {&Settings::X_plus_Hyster, 0, 990},
    {&Settings::X_minus_Hyster, 0, 990},
    {&Settings::Y_plus_Hyster, 0, 990},
    {&Settings::Y_minus_Hyster, 0, 990},
    // Correction Speeds: 0.1-100.0 pixels a second, a largest move of 0.1-9.9 pixels.
    {&Settings::X_plus_Speed, 10, 10000},
    {&Settings::X_minus_Speed, 10, 10000},
    {&Settings::Y_plus_Speed, 10, 10000},
    {&Settings::Y_minus_Speed, 10, 10000},
    {&Settings::Max_move, 10, 990},
    // Pixel Setup: pixels 1-192 and line 1-164 as shown (counted from 1), 10-600 s.
    {&Settings::X_Min, 0, 191},
    {&Settings::X_Max, 0, 191},
    {&Settings::Y_Center, 0, 163},
    {&Settings::Period, 10, 600},
    // Tracking Control, in milliseconds and cycles.
    {&Settings::Min_move, 0, 2000},
    {&Settings::Dead_time, 0, 2000},
    {&Settings::Average_count, 1, 99},
    // Move Telescope: 0.01-15.00 s.
    {&Settings::Move_Time, 1, 1500},
};

constexpr Limit<float> FLOAT_LIMITS[] = {
    // Telescope Setup (the response factor is a whole number there).
    {&Settings::Focal_length, 0.1f, 2000.0f},
    {&Settings::Area, 0.01f, 250000.0f},
    {&Settings::Cal_factor, 100.0f, 1000000.0f},
    // PC Setup.
    {&Settings::Aspect_ratio, 0.8f, 1.3f},
    // Correction Speeds: 0.1-20.0 as shown, a tenth of that here.
    {&Settings::Aggressiveness, 0.01f, 2.0f},
};

template <typename T, size_t N> void apply_limits(Settings& s, const Limit<T> (&limits)[N]) {
    for (const Limit<T>& limit : limits) {
        T& value = s.*limit.field;
        value = value < limit.min ? limit.min : value > limit.max ? limit.max : value;
    }
}

void limit_to_form_ranges(Settings& s) {
    apply_limits(s, WHOLE_32_LIMITS);
    apply_limits(s, WHOLE_16_LIMITS);
    apply_limits(s, FLOAT_LIMITS);
    // A rate code the camera does not know is taken as the automatic choice.
    if (s.Desired_baud_rate < 0 || s.Desired_baud_rate > 4) {
        s.Desired_baud_rate = 0;
    }
}

void set_derived_values() {
    data_buffer.response_area = settings.Cal_factor * settings.Area;
    if (settings.File_filter[0] == '\0') {
        std::strcpy(settings.File_filter, "*.*");
    }
}

} // namespace

bool parse_config(const std::string& text) {
    Settings read = SETTINGS_DEFAULTS;
    Scanner in{text.data(), text.data() + text.size()};
    for (const ConfigField& field : FIELDS) {
        if (!read_field(in, read, field)) {
            settings = SETTINGS_DEFAULTS;
            return false;
        }
        in.skip_space();
    }
    limit_to_form_ranges(read);
    settings = read;
    return true;
}

int read_config() {
    std::string text;
    const bool ok =
        plat_read_file(CONFIG_FILE_NAME, CONFIG_FILE_MAX_BYTES, text) == 0 && parse_config(text);
    if (!ok) {
        settings = SETTINGS_DEFAULTS;
    }
    set_derived_values();
    if (after_read_config != nullptr) {
        after_read_config();
    }
    return ok ? 1 : 0;
}

std::string format_config() {
    std::string out;
    char line[96];
    Settings& s = settings;
    for (const ConfigField& field : FIELDS) {
        switch (field.kind) {
        case Kind::Float3:
            std::snprintf(line, sizeof line, "%s = %#10.3f\n", field.key,
                          static_cast<double>(member<float>(s, field)));
            break;
        case Kind::Float2:
            std::snprintf(line, sizeof line, "%s = %10.2f\n", field.key,
                          static_cast<double>(member<float>(s, field)));
            break;
        case Kind::Int16:
            std::snprintf(line, sizeof line, "%s = %d\n", field.key, member<int16_t>(s, field));
            break;
        case Kind::Int32:
            std::snprintf(line, sizeof line, "%s = %ld\n", field.key,
                          static_cast<long>(member<int32_t>(s, field)));
            break;
        case Kind::Text:
            std::snprintf(line, sizeof line, "%s = %s\n", field.key, &member<char>(s, field));
            break;
        }
        out += line;
    }
    return out;
}

void write_config() {
    const std::string text = format_config();
    last_write_error = plat_replace_file(CONFIG_FILE_NAME, text.data(), text.size());
}

int config_write_error() { return last_write_error; }

std::string unsaved_settings_message() {
    if (last_write_error == 0) {
        return "";
    }
    return std::string("The settings were not saved in ") + CONFIG_FILE_NAME + ": " +
           plat_error_text(last_write_error) + "\n";
}
