// The frame's arithmetic without the graphics: where uploads land in the arena, how big a level's
// read-back is, and how much of a frame's time is its own.

#include "render/vulkan/frames/FrameTiming.h"
#include "render/vulkan/frames/ReadBackShape.h"
#include "render/vulkan/frames/UploadArena.h"

#include <gtest/gtest.h>

namespace {

using namespace orv::vulkan::detail;

struct BlockSource {
    int taken = 0;
    bool refuse = false;
    bool take(UniformBlock& block) {
        if (refuse)
            return false;
        block = UniformBlock{};
        block.allocation.buffer = reinterpret_cast<VkBuffer>(uintptr_t(++taken));
        return true;
    }
};

TEST(UploadArena, RunsAreAlignedBehindTheLastOne) {
    EXPECT_EQ(UploadArena::alignmentFor(64), 64u);
    EXPECT_EQ(UploadArena::alignmentFor(4), 16u);
    for (const auto& [alignment, second] : {std::pair<uint64_t, uint64_t>{64, 128}, {16, 112}}) {
        BlockSource source;
        UploadArena arena;
        auto take = [&](UniformBlock& b) { return source.take(b); };
        uint64_t first = 99, next = 99;
        ASSERT_EQ(arena.place(100, alignment, take, first), UploadArena::Placed::Yes);
        ASSERT_EQ(arena.place(100, alignment, take, next), UploadArena::Placed::Yes);
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(next, second);
        EXPECT_EQ(arena.blocks.size(), 1u);
        EXPECT_EQ(arena.current().used, second + 100);
    }
}

TEST(UploadArena, ARunThatDoesNotFitTakesANewBlockAndEarlierRoomIsLeft) {
    BlockSource source;
    UploadArena arena;
    auto take = [&](UniformBlock& b) { return source.take(b); };
    uint64_t at = 0;
    ASSERT_EQ(arena.place(200'000, 16, take, at), UploadArena::Placed::Yes);
    ASSERT_EQ(arena.place(250'000, 16, take, at), UploadArena::Placed::Yes); // 200,000 + 250,000 > 262,144
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(arena.blocks.size(), 2u);
    ASSERT_EQ(arena.place(50'000, 16, take, at), UploadArena::Placed::Yes); // the first block has room, unused
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(arena.blocks.size(), 3u);
    EXPECT_EQ(arena.blocks[0].used, 200'000u);
    ASSERT_EQ(arena.place(212'144, 16, take, at), UploadArena::Placed::Yes); // exactly to the end
    EXPECT_EQ(at, 50'000u);
    EXPECT_EQ(arena.blocks.size(), 3u);
    EXPECT_EQ(arena.current().used, UniformBlock::kBytes);
}

TEST(UploadArena, OversizedRunsAndMissingBlocksChangeNothing) {
    BlockSource source;
    UploadArena arena;
    auto take = [&](UniformBlock& b) { return source.take(b); };
    uint64_t at = 7;
    EXPECT_EQ(arena.place(262'145, 16, take, at), UploadArena::Placed::TooLarge);
    EXPECT_EQ(arena.place(262'144, 16, take, at), UploadArena::Placed::Yes);
    EXPECT_EQ(arena.blocks.size(), 1u);
    source.refuse = true;
    at = 7;
    EXPECT_EQ(arena.place(1, 16, take, at), UploadArena::Placed::NoBlock);
    EXPECT_EQ(at, 7u);
    EXPECT_EQ(arena.blocks.size(), 1u);
    EXPECT_EQ(source.taken, 1);
}

TEST(ReadBackShape, LevelsShiftAndFormatsSizeTheirRows) {
    struct Case {
        orv::PixelFormat format;
        uint32_t width, height, level;
        uint32_t w, h;
        uint64_t rowBytes;
        uint32_t rows;
    };
    using F = orv::PixelFormat;
    const Case cases[] = {
        {F::RGBA16Float, 256, 128, 0, 256, 128, 2048, 128},
        {F::RGBA16Float, 256, 128, 3, 32, 16, 256, 16},
        {F::RGBA16Float, 256, 128, 8, 1, 1, 8, 1},    // the height is 1 from level 7 on
        {F::RGBA16Float, 256, 128, 32, 1, 1, 8, 1},   // a shift of 32 or more gives 1
        {F::R8Unorm, 5, 3, 1, 2, 1, 2, 1},
        {F::Depth32FloatStencil8, 16, 16, 0, 16, 16, 64, 16}, // only the depth: 4 bytes a pixel
        {F::ASTC4x4sRGB, 10, 10, 0, 10, 10, 48, 3},           // 3 blocks of 16 bytes, 3 block rows
        {static_cast<F>(40), 8, 8, 0, 8, 8, 0, 8},            // a format past the table: no bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        const ReadBackShape s = readBackShape(c.format, c.width, c.height, c.level);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
        EXPECT_EQ(s.rowBytes, c.rowBytes);
        EXPECT_EQ(s.rows, c.rows);
    }
    EXPECT_EQ(levelSide(4096, 31), 1u);
    EXPECT_EQ(levelSide(0xFFFFFFFFu, 31), 1u);
    EXPECT_EQ(levelSide(0xFFFFFFFFu, 32), 1u);
    EXPECT_EQ(levelSide(0xFFFFFFFFu, 100), 1u);
}

TEST(FrameTiming, OverlapWithTheFrameBeforeIsLeftOut) {
    // One tick a nanosecond, 64 valid bits.
    const uint64_t mask = timestampMask(64);
    const uint64_t window = timestampWindow(1.0, mask);
    EXPECT_EQ(window, 1'000'000'000u);
    const uint64_t begin = 50'000'000'000;
    const uint64_t end = begin + 5'000'000;
    struct Case {
        uint64_t lastEnd;
        uint64_t ticks;
        uint64_t lastAfter;
    };
    const Case cases[] = {
        {0, 5'000'000, end},                          // the first timed frame
        {begin + 2'000'000, 3'000'000, end},          // 2 ms of 5 ms behind the frame before
        {begin + 2'000'000'000, 5'000'000, end}, // 2 s: beyond a second, ignored
        {begin + 9'000'000, 0, begin + 9'000'000},    // the frame before ended after this one
        {begin - 1'000'000, 5'000'000, end},          // the frame before ended before this one began
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastEnd);
        const CountedTicks counted = countFrameTicks(begin, end, c.lastEnd, mask, window);
        EXPECT_EQ(counted.ticks, c.ticks);
        EXPECT_EQ(counted.lastEnd, c.lastAfter);
    }
}

TEST(FrameTiming, NarrowCountersWrapBetweenTheTwoStamps) {
    const uint64_t mask = timestampMask(32);
    EXPECT_EQ(mask, 0xFFFFFFFFu);
    EXPECT_EQ(timestampWindow(1.0, mask), 1'000'000'000u);
    EXPECT_EQ(timestampWindow(1.0, timestampMask(31)), timestampMask(31) / 4); // a quarter is less than a second
    EXPECT_EQ(timestampWindow(1000.0, mask), 1'000'000u);
    EXPECT_EQ(timestampWindow(0.0, timestampMask(64)), 1'000'000'000'000'000u); // a period of at least 10^-6 ns
    const CountedTicks counted = countFrameTicks(0xFFFFFF00u, 0x100u, 0, mask, timestampWindow(1.0, mask));
    EXPECT_EQ(counted.ticks, 0x200u);
    EXPECT_EQ(spanTicks(0xFFFFFFF0u, 0x10u, mask), 0x20u);
    // The frame before ended 0x80 ticks into this one, across the wrap.
    EXPECT_EQ(countFrameTicks(0xFFFFFF00u, 0x100u, 0xFFFFFF80u, mask, mask / 4).ticks, 0x180u);
}

} // namespace
