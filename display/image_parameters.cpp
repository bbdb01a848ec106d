// The Image Parameters form over the image's header values.
#include "core/data_buffer.h"
#include "display/image_edits.h"
#include "textui/forms.h"
#include "textui/main_menu.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint8_t NOTE_CHARS_PER_LINE = 40;
// The note's working copy: room for its 77 characters and more.
constexpr size_t NOTE_BUFFER_BYTES = 84;

constexpr FieldLayout IMAGE_PARAMETERS_LAYOUT[] = {
    {.column = 4,
     .row = 1,
     .kind = float_field,
     .label = "Exposure time",
     .hotkey_letter = 'E',
     .width = 6},
    {.column = 2,
     .row = 2,
     .kind = float_field,
     .label = "Focal length (in)",
     .hotkey_letter = 'F',
     .width = 7},
    {.column = 2,
     .row = 3,
     .kind = float_field,
     .label = "Aperture (in^2)",
     .hotkey_letter = 'A',
     .width = 9},
    {.column = 2,
     .row = 4,
     .kind = long_field,
     .label = "Response factor",
     .hotkey_letter = 'R',
     .width = 6},
    {.column = 2,
     .row = 6,
     .kind = multiline_field,
     .label = "Note",
     .hotkey_letter = 'N',
     .width = 77},
};

enum ImageParameterField { EXPOSURE, FOCAL_LENGTH, APERTURE, RESPONSE, NOTE };

constexpr int32_t RESPONSE_MIN = 1000;
constexpr int32_t RESPONSE_MAX = 100000;

// The response factor offered in the form: its integer part, within the field's range (a
// header read from a file may hold any float).
int32_t offered_response(float response) {
    if (!(response >= static_cast<float>(RESPONSE_MIN))) {
        return RESPONSE_MIN;
    }
    if (response > static_cast<float>(RESPONSE_MAX)) {
        return RESPONSE_MAX;
    }
    return static_cast<int32_t>(response);
}

// The header values the form edits, as the image holds them.
struct ImageParameters {
    int32_t exposure_time = 0;
    float focal_length = 0.0f;
    float aperture_area = 0.0f;
    float response = 0.0f;
    char note[sizeof DataBuffer::note] = "";
};

ImageParameters parameters_of(const DataBuffer& d) {
    ImageParameters p{d.exposure_time, d.focal_length, d.aperture_area, d.response, ""};
    std::memcpy(p.note, d.note, strnlen(d.note, sizeof d.note - 1));
    return p;
}

// The same number to the last bit (a value that is not a number equals itself).
bool same_float(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

bool same_parameters(const ImageParameters& a, const ImageParameters& b) {
    return a.exposure_time == b.exposure_time && same_float(a.focal_length, b.focal_length) &&
           same_float(a.aperture_area, b.aperture_area) && same_float(a.response, b.response) &&
           std::strcmp(a.note, b.note) == 0;
}

// What the accepted form gives: a field the user typed into gives what was typed (limited to
// its range); any other keeps the image's own value, which the program may have written
// beyond the field's range (a stacked exposure, a response at a high gain, a zoomed focal
// length) or with more digits than the field shows.
ImageParameters accepted_parameters(const ImageParameters& old, const char* edited_note) {
    ImageParameters p = old;
    if (field_typed(EXPOSURE)) {
        p.exposure_time = static_cast<int32_t>(get_float_field(EXPOSURE) * 100.0 + 0.5);
    }
    if (field_typed(FOCAL_LENGTH)) {
        p.focal_length = get_float_field(FOCAL_LENGTH);
    }
    if (field_typed(APERTURE)) {
        p.aperture_area = get_float_field(APERTURE);
    }
    if (field_typed(RESPONSE)) {
        p.response = static_cast<float>(get_long_field(RESPONSE));
    }
    std::memset(p.note, 0, sizeof p.note);
    std::memcpy(p.note, edited_note, strnlen(edited_note, sizeof p.note - 1));
    return p;
}

} // namespace

void image_parameters_dialog() {
    DataBuffer& d = data_buffer;
    const ImageParameters old = parameters_of(d);
    char note[NOTE_BUFFER_BYTES] = {};
    std::memcpy(note, old.note, sizeof old.note);
    set_form_layout(16, 5, 65, 13, "Image Parameters", 0, IMAGE_PARAMETERS_LAYOUT,
                    sizeof IMAGE_PARAMETERS_LAYOUT / sizeof IMAGE_PARAMETERS_LAYOUT[0]);
    set_float_field(EXPOSURE, static_cast<float>(d.exposure_time * 0.01), 0.01f, 600.0f, 2);
    set_float_field(FOCAL_LENGTH, d.focal_length, 0.5f, 2000.0f, 2);
    set_float_field(APERTURE, d.aperture_area, 0.25f, 250000.0f, 2);
    set_long_field(RESPONSE, offered_response(d.response), RESPONSE_MIN, RESPONSE_MAX);
    set_multiline_field(NOTE, note, NOTE_CHARS_PER_LINE);
    if (run_form(shared_form) != 1) {
        return;
    }
    const ImageParameters edited = accepted_parameters(old, get_string_field(NOTE));
    if (same_parameters(edited, old)) {
        return; // nothing changed: the image is as saved, or as unsaved, as before
    }
    d.exposure_time = edited.exposure_time;
    d.focal_length = edited.focal_length;
    d.aperture_area = edited.aperture_area;
    d.response = edited.response;
    std::memcpy(d.note, edited.note, sizeof d.note);
    d.response_area = d.response * d.aperture_area;
    d.modified = 1;
    show_data_buffer_status();
}
