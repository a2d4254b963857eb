#pragma once
// The arithmetic of dispatches: how many groups of a kernel's fixed size cover a grid of threads,
// within the graphics' largest group counts, and the grid constant (threads across, down, deep, 0)
// that a dispatch pushes to its kernel. Pure functions: any thread.

#include "render/GridSize.h"

#include <array>
#include <cstdint>
#include <string>

namespace orv::vulkan::detail {

inline constexpr uint32_t kGridOnTheGraphics = 0xFFFFFFFFu; // every count of an indirect dispatch

struct GroupCounts {
    bool ok = false;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
    std::string reason; // when not ok
};

// The groups of `group` that cover `grid`; all 0 for an empty grid. Not ok for a group that holds
// no thread, or when an axis needs more groups than `maxGroups` allows.
GroupCounts groupsForGrid(orv::GridSize grid, orv::GridSize group, const uint32_t (&maxGroups)[3]);

// The grid constant of a dispatch by groups: each axis's threads, kGridOnTheGraphics where they do
// not fit in 32 bits.
std::array<uint32_t, 4> gridOfGroups(orv::GridSize groups, orv::GridSize group);

// Whether three 32-bit counts lie whole at `offset` in a buffer of `size` bytes, at a multiple of 4.
bool indirectCountsInside(uint64_t offset, uint64_t size);

} // namespace orv::vulkan::detail
