// Undoes the tty's marking of line errors in the received stream (parity marking): a data
// byte 0xFF arrives as FF FF, and a byte received with a parity or framing error (or a
// break) as FF 00 x. The decoder keeps its state across reads, since a mark may be split
// between two of them.
#pragma once

#include <cstddef>
#include <cstdint>

struct MarkDecoder {
    uint8_t pending = 0; // 0, or how many bytes of a mark have been seen (1: FF, 2: FF 00)
};

// One received byte after decoding: the data, and whether it was marked as damaged.
struct DecodedByte {
    uint8_t byte = 0;
    bool damaged = false;
};

// Decodes count raw bytes; writes at most count + 1 results to out (a lone FF left from the
// last read may come out with the byte after it) and returns their number.
size_t decode_marked_bytes(MarkDecoder& decoder, const uint8_t* raw, size_t count,
                           DecodedByte* out);
