// The Image Parameters form over the image's header values.
#include "core/data_buffer.h"
#include "display/image_edits.h"
#include "textui/forms.h"
#include "textui/main_menu.h"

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

} // namespace

void image_parameters_dialog() {
    DataBuffer& d = data_buffer;
    char note[NOTE_BUFFER_BYTES] = {};
    std::memcpy(note, d.note, strnlen(d.note, sizeof d.note - 1));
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
    d.exposure_time = static_cast<int32_t>(get_float_field(EXPOSURE) * 100.0 + 0.5);
    d.focal_length = get_float_field(FOCAL_LENGTH);
    d.aperture_area = get_float_field(APERTURE);
    d.response = static_cast<float>(get_long_field(RESPONSE));
    const char* edited = get_string_field(NOTE);
    const size_t length = strnlen(edited, sizeof d.note - 1);
    std::memcpy(d.note, edited, length);
    d.note[length] = '\0';
    d.response_area = d.response * d.aperture_area;
    d.modified = 1;
    show_data_buffer_status();
}
