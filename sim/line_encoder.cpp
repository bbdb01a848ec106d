#include "sim/line_encoder.h"

namespace kv9sim {

namespace {

// Collects 4-bit codes into bytes, low half first.
struct NibbleWriter {
    std::vector<uint8_t>& out;
    bool high = false;

    void put(uint8_t code) {
        if (!high)
            out.push_back(code & 0x0F);
        else
            out.back() = uint8_t(out.back() | ((code & 0x0F) << 4));
        high = !high;
    }
};

} // namespace

std::vector<uint8_t> encode_line(const uint8_t* pixels, int count) {
    std::vector<uint8_t> raw(pixels, pixels + (count > 0 ? count : 0));
    if (count <= 1)
        return raw;

    std::vector<uint8_t> packed;
    packed.reserve(size_t(count));
    packed.push_back(pixels[0]);
    NibbleWriter codes{packed};
    for (int i = 1; i < count; ++i) {
        // The receiver adds modulo 256, so 255 -> 0 is a step of +1.
        int step = (int(pixels[i]) - int(pixels[i - 1])) & 0xFF;
        if (step <= MAX_SMALL_STEP) {
            codes.put(uint8_t(step));
        } else if (step >= 256 - MAX_SMALL_STEP) {
            codes.put(uint8_t(CODE_NEGATIVE_BASE + step - 256));
        } else {
            codes.put(CODE_ESCAPE);
            codes.put(pixels[i] & 0x0F);
            codes.put(pixels[i] >> 4);
        }
        // Stop as soon as the compressed form can no longer win.
        if (packed.size() >= size_t(count))
            return raw;
    }
    return packed;
}

} // namespace kv9sim
