#pragma once
// A depth or stencil comparison, numbered as Vulkan numbers them.

#include <cstdint>

namespace orv {

enum class CompareFunction : uint8_t {
    Never = 0,
    Less = 1,
    Equal = 2,
    LessEqual = 3,
    Greater = 4,
    NotEqual = 5,
    GreaterEqual = 6,
    Always = 7,
};

} // namespace orv
