#include "camera/line_decode.h"

#include "camera/reply_readers.h"

uint8_t decoded_line[LINE_PIXELS_MAX] = {};

namespace {

constexpr uint8_t CODE_ESCAPE = 8;
constexpr uint8_t CODE_LAST_ADD = 7;
constexpr int CODE_RANGE = 16;

// The 4-bit codes of the data after its first byte, low half first.
struct CodeReader {
    const uint8_t* data;
    int length;
    int next = 0; // index of the next code; code k is in byte 1 + k / 2
    bool take(uint8_t& code) {
        const int byte = 1 + next / 2;
        if (byte >= length) {
            return false;
        }
        code = (next % 2 == 0) ? (data[byte] & 0x0F) : (data[byte] >> 4);
        ++next;
        return true;
    }
};

} // namespace

void decode_line_data(const uint8_t* data, int length, int count, uint8_t* out) {
    if (count <= 0) {
        return;
    }
    if (count > LINE_PIXELS_MAX) {
        count = LINE_PIXELS_MAX;
    }
    uint8_t pixel = length > 0 ? data[0] : 0;
    out[0] = pixel;
    CodeReader codes{data, length};
    for (int x = 1; x < count; ++x) {
        uint8_t code = 0;
        if (codes.take(code)) {
            if (code == CODE_ESCAPE) {
                uint8_t low = 0;
                uint8_t high = 0;
                codes.take(low);
                codes.take(high);
                pixel = static_cast<uint8_t>(low | (high << 4));
            } else if (code <= CODE_LAST_ADD) {
                pixel = static_cast<uint8_t>(pixel + code);
            } else {
                pixel = static_cast<uint8_t>(pixel - (CODE_RANGE - code));
            }
        }
        out[x] = pixel;
    }
}

void decode_line(int count) { decode_line_data(reply_log + 2, reply_log[1], count, decoded_line); }
