#pragma once
// A size in threads or thread groups on three axes, passed by value to the kernel scopes' dispatches
// and answered by a kernel's fixed group.

#include <cstdint>

namespace orv {

struct GridSize {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
};

constexpr bool operator==(const GridSize& a, const GridSize& b) {
    return a.width == b.width && a.height == b.height && a.depth == b.depth;
}

} // namespace orv
