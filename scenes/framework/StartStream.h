#pragma once
// The stream of start values a scene draws from when it is reseeded: SplitMix64 from a state of
// seed * 0xD1B54A32D192ED03, each draw a number in [0, 1). Plain value, no thread rules.

#include <cstdint>

namespace zq {

class StartStream {
public:
    explicit StartStream(uint32_t seed) : state(uint64_t{seed} * 0xD1B54A32D192ED03ull) {}

    // The next draw in [0, 1).
    double next() {
        ++drawn;
        uint64_t z = state + drawn * 0x9E3779B97F4A7C15ull;
        z ^= z >> 30;
        z *= 0xBF58476D1CE4E5B9ull;
        z ^= z >> 27;
        z *= 0x94D049BB133111EBull;
        z ^= z >> 31;
        last = z;
        return double(z >> 11) * 0x1.0p-53;
    }
    // The mixed 64-bit value of the latest draw.
    uint64_t lastBits() const { return last; }

private:
    uint64_t state;
    uint64_t drawn = 0;
    uint64_t last = 0;
};

} // namespace zq
