#include "sim/faults.h"

namespace kv9sim {

std::vector<uint8_t> apply_faults(std::vector<uint8_t> reply, const FaultOptions& f, Random& r) {
    if (f.camera_off || reply.empty())
        return {};
    if (random_chance(r, f.silence))
        return {};
    if (random_chance(r, f.checksum)) {
        if (reply.size() == 1)
            reply[0] = NAK_BYTE;
        else
            reply.back() = uint8_t(reply.back() ^ (1 + random_below(r, 255)));
    } else if (random_chance(r, f.data) && reply.size() > 3) {
        // A byte between the length and the checksum. Any change of one byte changes the
        // sum; a wrong checksum besides could make the sum agree again, so there is none.
        size_t at = 2 + random_below(r, uint32_t(reply.size() - 3));
        reply[at] = uint8_t(reply[at] ^ (1 + random_below(r, 255)));
    }
    if (random_chance(r, f.drop)) {
        if (reply.size() <= 2)
            return {};
        reply.erase(reply.begin() + 2 + long(random_below(r, uint32_t(reply.size() - 2))));
    }
    if (random_chance(r, f.noise)) {
        uint32_t count = 1 + random_below(r, 3);
        for (uint32_t i = 0; i < count; ++i)
            reply.insert(reply.begin(),
                         uint8_t(NOISE_LOWEST + random_below(r, NOISE_HIGHEST - NOISE_LOWEST + 1)));
    }
    return reply;
}

} // namespace kv9sim
