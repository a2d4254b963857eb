#pragma once
// The stream of start values a scene draws from when it is reseeded: SplitMix64 from a state of
// seed * 0xD1B54A32D192ED03, each draw a number in [0, 1). Plain value, no thread rules.

#include "scenes/framework/SeededRandom.h"

#include <cstdint>

namespace zq {

class StartStream {
public:
    explicit StartStream(uint32_t seed) : state(uint64_t{seed} * kSplitMixSeedFactor) {}

    // The next draw in [0, 1).
    double next() {
        ++drawn;
        last = splitMix64(state + drawn * kSplitMixGamma);
        return splitMixUnit(last);
    }
    // The mixed 64-bit value of the latest draw.
    uint64_t lastBits() const { return last; }

private:
    uint64_t state;
    uint64_t drawn = 0;
    uint64_t last = 0;
};

} // namespace zq
