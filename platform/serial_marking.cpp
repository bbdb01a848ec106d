#include "platform/serial_marking.h"

namespace {

constexpr uint8_t MARK_BYTE = 0xFF;
constexpr uint8_t MARK_ERROR = 0x00;

} // namespace

size_t decode_marked_bytes(MarkDecoder& decoder, const uint8_t* raw, size_t count,
                           DecodedByte* out) {
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t c = raw[i];
        switch (decoder.pending) {
        case 0:
            if (c == MARK_BYTE) {
                decoder.pending = 1;
            } else {
                out[n++] = {c, false};
            }
            break;
        case 1:
            if (c == MARK_BYTE) {
                out[n++] = {MARK_BYTE, false};
                decoder.pending = 0;
            } else if (c == MARK_ERROR) {
                decoder.pending = 2;
            } else {
                // Not a mark the tty writes; keep both bytes as data.
                out[n++] = {MARK_BYTE, false};
                out[n++] = {c, false};
                decoder.pending = 0;
            }
            break;
        default:
            out[n++] = {c, true};
            decoder.pending = 0;
            break;
        }
    }
    return n;
}
