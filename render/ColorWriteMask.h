#pragma once
// The colour channels a pipeline writes into one target: a set of bits in Vulkan's component
// order. 15 writes all four; a value above 15 names a channel that does not exist.

#include <cstdint>

namespace orv {

namespace ColorWriteMask {
inline constexpr uint8_t Red = 1;
inline constexpr uint8_t Green = 2;
inline constexpr uint8_t Blue = 4;
inline constexpr uint8_t Alpha = 8;
inline constexpr uint8_t All = 15;
} // namespace ColorWriteMask

} // namespace orv
