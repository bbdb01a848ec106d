// A small deterministic random source, so that a seed gives the same sky, noise and faults on
// every host (the standard library's distributions differ between implementations).
#pragma once

#include <cmath>
#include <cstdint>

namespace kv9sim {

struct Random {
    uint64_t state = 0x9E3779B97F4A7C15ull;
};

// splitmix64: a full-period 64-bit generator with good mixing, enough for a simulator.
inline uint64_t random_next(Random& r) {
    uint64_t z = (r.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A generator for one purpose (stream) of one seed; streams do not disturb each other, so
// switching faults on does not change the sky.
inline Random random_stream(uint64_t seed, uint64_t stream) {
    Random r{seed * 0xD1B54A32D192ED03ull + stream * 0x8CB92BA72F3D8DD7ull + 1};
    random_next(r);
    return r;
}

// Uniform in [0, 1).
inline double random_uniform(Random& r) { return double(random_next(r) >> 11) * 0x1.0p-53; }

// Uniform in [lo, hi).
inline double random_range(Random& r, double lo, double hi) {
    return lo + (hi - lo) * random_uniform(r);
}

// Integer in [0, n).
inline uint32_t random_below(Random& r, uint32_t n) {
    return n == 0 ? 0 : uint32_t(random_uniform(r) * n);
}

// True with probability p.
inline bool random_chance(Random& r, double p) { return p > 0 && random_uniform(r) < p; }

// Standard normal deviate (Box-Muller, one value per call).
inline double random_gaussian(Random& r) {
    double u1 = random_uniform(r);
    double u2 = random_uniform(r);
    if (u1 < 1e-300)
        u1 = 1e-300;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

} // namespace kv9sim
