/*
 * Converts both ways between threads and groups: a grid is rounded up to whole groups on each axis
 * and held against the largest counts allowed, and group counts are multiplied back into threads
 * for the grid constant. Each step is ordered or widened so that 32-bit counts cannot wrap.
 */
#include "render/vulkan/compute/DispatchGrid.h"

namespace orv::vulkan::detail {

namespace {

std::string three(uint32_t x, uint32_t y, uint32_t z) {
    return std::to_string(x) + " by " + std::to_string(y) + " by " + std::to_string(z);
}

// Dividing before rounding avoids the wrap that adding group - 1 first could cause: 4294967295
// threads in groups of 8 give 536870911 and a remainder, so 536870912. `group` must not be 0,
// which groupsForGrid tests first.
uint32_t roundedUp(uint32_t threads, uint32_t group) {
    return threads / group + (threads % group != 0 ? 1u : 0u);
}

// Multiplied in 64 bits because 65536 groups of 65536 threads would wrap to 0 in 32; here they
// give kGridOnTheGraphics.
uint32_t threadsOf(uint32_t groups, uint32_t group) {
    const uint64_t threads = uint64_t(groups) * group;
    return threads > kGridOnTheGraphics ? kGridOnTheGraphics : static_cast<uint32_t>(threads);
}

} // namespace

GroupCounts groupsForGrid(orv::GridSize grid, orv::GridSize group, const uint32_t (&maxGroups)[3]) {
    GroupCounts counts;
    if (group.width == 0 || group.height == 0 || group.depth == 0) {
        counts.reason = "a kernel's group of " + three(group.width, group.height, group.depth) +
                        " threads holds none; its [numthreads] is wrong";
        return counts;
    }
    counts.ok = true;
    if (grid.width == 0 || grid.height == 0 || grid.depth == 0)
        return counts;
    const uint32_t needed[3] = {roundedUp(grid.width, group.width), roundedUp(grid.height, group.height),
                                roundedUp(grid.depth, group.depth)};
    static const char* const kAxes[3] = {"across", "down", "deep"};
    for (int axis = 0; axis < 3; ++axis) {
        if (needed[axis] > maxGroups[axis]) {
            counts.ok = false;
            counts.reason = "a grid of " + three(grid.width, grid.height, grid.depth) + " threads needs " +
                            std::to_string(needed[axis]) + " groups " + kAxes[axis] +
                            ", and these graphics take at most " + std::to_string(maxGroups[axis]);
            return counts;
        }
    }
    // Written only once all three axes pass, so a refused grid keeps counts of 0.
    counts.x = needed[0];
    counts.y = needed[1];
    counts.z = needed[2];
    return counts;
}

std::array<uint32_t, 4> gridOfGroups(orv::GridSize groups, orv::GridSize group) {
    return {threadsOf(groups.width, group.width), threadsOf(groups.height, group.height),
            threadsOf(groups.depth, group.depth), 0};
}

// The size is tested before 12 is taken from it, or a small buffer would wrap to a huge limit.
// With 16 bytes, offset 4 passes and offset 8 does not.
bool indirectCountsInside(uint64_t offset, uint64_t size) {
    return offset % 4 == 0 && size >= 12 && offset <= size - 12;
}

} // namespace orv::vulkan::detail
