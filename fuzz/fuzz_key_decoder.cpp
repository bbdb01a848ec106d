// The terminal's key bytes, as any program or a noisy line may send them: the decoder must
// stay within its buffers, pass plain characters on at once, and hold nothing back once the
// lone-Esc time has passed.
//
// Input: pairs of bytes. The first of a pair is the byte from the terminal; the second is the
// time since the previous byte, in milliseconds (its low 7 bits), and with its top bit set the
// decoder's timer runs before the byte arrives.
#include "platform/key_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int PENDING_MAX = static_cast<int>(sizeof(KeyDecoder{}.pending));

void check_state(const KeyDecoder& d) {
    if (d.pending_count < 0 || d.pending_count >= PENDING_MAX || d.utf8_left < 0 ||
        d.utf8_left > 3) {
        std::abort();
    }
}

void check_events(const std::vector<KeyEvent>& events, size_t from) {
    for (size_t i = from; i < events.size(); ++i) {
        if (events[i].is_break && (events[i].ascii != 0 || events[i].scan != 0)) {
            std::abort();
        }
    }
}

bool plain_character(uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeyDecoder decoder;
    std::vector<KeyEvent> events;
    uint64_t now_ms = 1000;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const uint8_t byte = data[i];
        const uint8_t timing = data[i + 1];
        now_ms += timing & 0x7F;
        if ((timing & 0x80) != 0) {
            const size_t before = events.size();
            key_decoder_tick(decoder, now_ms, events);
            check_events(events, before);
        }
        // With nothing held back, a plain character is a key of its own at once.
        const bool plain =
            !key_decoder_waiting(decoder) && decoder.utf8_left == 0 && plain_character(byte);
        const size_t before = events.size();
        key_decoder_feed(decoder, byte, now_ms, events);
        check_state(decoder);
        check_events(events, before);
        if (plain && (events.size() != before + 1 || events.back() != KeyEvent{byte, 0, false})) {
            std::abort();
        }
    }
    // Once the lone-Esc time is over, nothing is left waiting.
    key_decoder_tick(decoder, now_ms + LONE_ESC_MS, events);
    if (key_decoder_waiting(decoder)) {
        std::abort();
    }
    return 0;
}
