#pragma once
// How a pipeline blends its fragments into its colour targets. One byte in requests.

#include <cstdint>

namespace orv {

enum class BlendMode : uint8_t {
    None = 0,
    PremultipliedOver = 1, // source + destination * (1 - source alpha)
    Additive = 2,          // source + destination
    Minimum = 3,           // the smaller of source and destination
};

} // namespace orv
