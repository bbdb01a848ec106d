// The simulator's line encoder against a decoder written from the line format's rules.
#include "sim/line_encoder.h"
#include "sim/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Decodes line data as the receiver does: raw when the length equals the pixel count,
// otherwise the first pixel then 4-bit codes, low half of each byte first.
std::vector<uint8_t> decode(const std::vector<uint8_t>& data, int count) {
    if (int(data.size()) == count)
        return data;
    std::vector<uint8_t> px;
    std::vector<uint8_t> codes;
    for (size_t i = 1; i < data.size(); ++i) {
        codes.push_back(data[i] & 0x0F);
        codes.push_back(data[i] >> 4);
    }
    px.push_back(data.at(0));
    size_t c = 0;
    while (int(px.size()) < count) {
        uint8_t code = codes.at(c++);
        uint8_t prev = px.back();
        if (code <= 7)
            px.push_back(uint8_t(prev + code));
        else if (code >= 9)
            px.push_back(uint8_t(prev - (16 - code)));
        else {
            uint8_t low = codes.at(c++);
            uint8_t high = codes.at(c++);
            px.push_back(uint8_t(low | (high << 4)));
        }
    }
    return px;
}

std::vector<uint8_t> encode(const std::vector<uint8_t>& px) {
    return kv9sim::encode_line(px.data(), int(px.size()));
}

TEST(SimLineEncoder, ReproducesTheDocumentedExample) {
    std::vector<uint8_t> px = {100, 101, 103, 102, 10, 13};
    EXPECT_EQ(encode(px), (std::vector<uint8_t>{0x64, 0x21, 0x8F, 0x0A, 0x03}));
}

TEST(SimLineEncoder, DecodesBackExactlyForEveryKindOfLine) {
    kv9sim::Random r = kv9sim::random_stream(7, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> px;
    };
    std::vector<Case> cases;
    cases.push_back({"single pixel", {42}});
    cases.push_back({"two equal pixels", {9, 9}});
    cases.push_back({"flat full line", std::vector<uint8_t>(192, 17)});
    std::vector<uint8_t> wrap;
    for (int i = 0; i < 192; ++i)
        wrap.push_back(uint8_t(250 + i)); // 255 -> 0 is a step of +1 modulo 256
    cases.push_back({"rising through the wrap", wrap});
    std::vector<uint8_t> steps;
    for (int i = 0; i < 192; ++i)
        steps.push_back(uint8_t(128 + ((i % 16) - 8))); // every step from -7 to +7 and -8
    cases.push_back({"all small steps", steps});
    std::vector<uint8_t> smooth, noisy, star, wide;
    for (int i = 0; i < 192; ++i) {
        smooth.push_back(uint8_t(20 + random_below(r, 5)));
        noisy.push_back(uint8_t(random_below(r, 256)));
        star.push_back(uint8_t(i > 90 && i < 100 ? 250 - 20 * std::abs(i - 95) : 12));
    }
    for (int i = 0; i < 255; ++i)
        wide.push_back(uint8_t(random_below(r, 3) == 0 ? random_below(r, 256) : 30));
    cases.push_back({"smooth sky", smooth});
    cases.push_back({"noise", noisy});
    cases.push_back({"a star on the sky", star});
    cases.push_back({"255-pixel window", wide});
    for (const Case& c : cases) {
        std::vector<uint8_t> data = encode(c.px);
        int count = int(c.px.size());
        EXPECT_EQ(decode(data, count), c.px) << c.name;
        // Compressed data must never have the raw length, or the receiver would take it raw.
        EXPECT_TRUE(int(data.size()) < count || data == c.px) << c.name;
    }
}

TEST(SimLineEncoder, SendsRawWhenCompressionWouldNotBeShorter) {
    // Alternating large steps need an escape (three codes) per pixel.
    std::vector<uint8_t> px;
    for (int i = 0; i < 192; ++i)
        px.push_back(i % 2 ? 200 : 10);
    EXPECT_EQ(encode(px), px);
    // Five pixels: one escape and three small steps take 1 + 3 bytes and stay compressed; two
    // escapes and two small steps take 1 + 4 bytes, no shorter than raw, and go raw.
    EXPECT_EQ(encode({10, 100, 101, 102, 103}).size(), 4u);
    EXPECT_EQ(encode({10, 100, 10, 11, 12}), (std::vector<uint8_t>{10, 100, 10, 11, 12}));
    EXPECT_TRUE(encode({}).empty());
}

} // namespace
