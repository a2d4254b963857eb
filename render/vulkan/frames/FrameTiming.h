#pragma once
// The arithmetic of a frame's time on the graphics: timestamps wrap at the queue's valid bits, and
// a frame that began while the one before was still running counts only its own part. Plain
// numbers, no graphics; used by frame completion on the frame's thread.

#include <cstdint>

namespace orv::vulkan::detail {

// All bits for 64 valid bits or more, else 2^bits - 1.
uint64_t timestampMask(uint32_t validBits);

// The ticks in one second (at least a period of 10^-6 ns) or a quarter of the mask, the smaller.
uint64_t timestampWindow(double periodNanoseconds, uint64_t mask);

struct CountedTicks {
    uint64_t ticks = 0;   // the frame's own ticks
    uint64_t lastEnd = 0; // the context's last frame end afterwards
};

// The ticks between `begin` and `end` that the frame counts, given the last frame end `lastEnd`
// (0 when no frame was timed yet), and what the last frame end becomes.
CountedTicks countFrameTicks(uint64_t begin, uint64_t end, uint64_t lastEnd, uint64_t mask, uint64_t window);

// The ticks between two timestamps of one piece.
inline uint64_t spanTicks(uint64_t begin, uint64_t end, uint64_t mask) { return (end - begin) & mask; }

} // namespace orv::vulkan::detail
