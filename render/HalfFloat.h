#pragma once
// Single-precision to IEEE 754 half conversion, the rule every picture reader stores pixels by:
// round to nearest, ties to even; magnitudes of 65,520 and more become infinity, values too small
// for a subnormal half become zero, NaN stays NaN. The vector paths use the processor's F16C
// conversion, which follows the same rule; this one is the reference they are tested against.
// Any thread.

#include <cstdint>

namespace orv {

uint16_t halfFromFloat(float value);

} // namespace orv
