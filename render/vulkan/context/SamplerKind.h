#pragma once
// The context's eighteen fixed samplers, by index. Every picture is read through one of them.

#include <cstdint>

namespace orv::vulkan::detail {

enum class SamplerKind : uint32_t {
    LinearClamp = 0,
    NearestClamp = 1,
    LinearBorder = 2,
    TrilinearBorder = 3,
    TrilinearClamp = 4,
    LinearRepeat = 5,
    TrilinearRepeat = 6,
    LinearMirror = 7,
    LinearPixels = 8,
    NearestPixels = 9,
    CompareLess = 10,
    CompareLessEqual = 11,
    CompareLessEqualWhiteBorder = 12,
    AnisotropicClamp = 13,
    AnisotropicRepeat = 14,
    LinearRepeatClampV = 15,
    LinearRepeatBorderV = 16,
    NearestRepeatBorderV = 17,
};

inline constexpr uint32_t kSamplerKindCount = 18;

} // namespace orv::vulkan::detail
