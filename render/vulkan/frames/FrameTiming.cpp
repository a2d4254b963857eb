#include "render/vulkan/frames/FrameTiming.h"

#include <algorithm>

namespace orv::vulkan::detail {

uint64_t timestampMask(uint32_t validBits) {
    return validBits >= 64 ? ~uint64_t{0} : (uint64_t{1} << validBits) - 1;
}

uint64_t timestampWindow(double periodNanoseconds, uint64_t mask) {
    const double perSecond = 1e9 / std::max(periodNanoseconds, 1e-6);
    const uint64_t quarter = mask / 4;
    return perSecond >= static_cast<double>(quarter) ? quarter : static_cast<uint64_t>(perSecond);
}

CountedTicks countFrameTicks(uint64_t begin, uint64_t end, uint64_t lastEnd, uint64_t mask, uint64_t window) {
    const uint64_t half = mask / 2;
    const uint64_t duration = (end - begin) & mask;
    CountedTicks counted{duration, end};
    if (lastEnd == 0)
        return counted;
    // The frame before ended after this one began: leave the overlap out.
    const uint64_t overlap = (lastEnd - begin) & mask;
    if (overlap <= window && overlap <= half)
        counted.ticks = overlap > duration ? 0 : duration - overlap;
    // An end a little before the last one keeps the later end.
    if (((end - lastEnd) & mask) > half && ((lastEnd - end) & mask) <= window)
        counted.lastEnd = lastEnd;
    return counted;
}

} // namespace orv::vulkan::detail
