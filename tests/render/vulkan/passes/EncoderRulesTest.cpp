// The encoder's rules that need no graphics: viewport and scissor pixels, the bounds of index,
// indirect and factor reads, offset binds, pipeline fit and the waits of in-place reads.

#include "render/vulkan/passes/EncoderRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orv::vulkan::detail;

// The low edge is rounded down, the high edge up, and both are then held inside the 64 by 48
// targets. From 0.5, a width of 10 ends at 10.5, which gives pixels 0 to 11. From 10.25, a width
// of 0.5 ends at 10.75 and still takes the whole pixel 10. At 1e30 the edges fit no integer type,
// so they have to be limited before they are turned into whole pixels.
TEST(EncoderRules, ViewportPixelsRoundOutwardAndStayInsideTheTargets) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, y, w, h;
        EncoderRect want;
    } cases[] = {
        {0.5, 0.5, 10, 10, {0, 0, 11, 11}},
        {-10, -10, 64 + 20, 48 + 20, {0, 0, 64, 48}},
        {0, 0, 64, 48, {0, 0, 64, 48}},
        {10.25, 3, 0.5, 1, {10, 3, 1, 1}},
        {100, 100, 5, 5, {64, 48, 0, 0}}, // wholly outside: nothing of it is drawn
        {-1e30, -1e30, 2e30, 2e30, {0, 0, 64, 48}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewportPixels(c.x, c.y, c.w, c.h, 64, 48), c.want) << c.x << "," << c.y << " " << c.w << "x" << c.h;

    // A start between pixels is fine. An area of zero or less, or a value that is not finite, is
    // not. NaN needs care because every ordered comparison with it is false, so a check such as
    // "width <= 0" lets it through.
    EXPECT_TRUE(viewportUsable(0.5, 0.5, 10, 10));
    EXPECT_FALSE(viewportUsable(0, 0, 0, 10));
    EXPECT_FALSE(viewportUsable(0, 0, 10, -1));
    EXPECT_FALSE(viewportUsable(nan, 0, 10, 10));
    EXPECT_FALSE(viewportUsable(0, 0, INFINITY, 10));
}

// A scissor must lie wholly inside the targets and have an area, whereas a viewport may reach
// outside and is cut. What gets recorded is the part of the scissor that lies in the viewport's
// pixels.
TEST(EncoderRules, ScissorsInsideTheTargetsAreTakenAndMeetTheViewport) {
    EXPECT_TRUE(scissorInside({0, 0, 64, 48}, 64, 48));   // ends exactly on the right and bottom edges
    EXPECT_TRUE(scissorInside({63, 47, 1, 1}, 64, 48));
    EXPECT_FALSE(scissorInside({0, 0, 0, 5}, 64, 48));
    // The size alone would fit, but 1 + 64 ends at 65, one pixel past the right edge.
    EXPECT_FALSE(scissorInside({1, 0, 64, 48}, 64, 48));
    EXPECT_FALSE(scissorInside({0xFFFFFFFFu, 0, 2, 2}, 64, 48)); // the sum does not wrap

    const EncoderRect viewport{0, 0, 11, 11};
    // With no scissor set, the viewport's own pixels are recorded. A scissor from 5 to 25 meets a
    // viewport ending at 11 in 5 to 11, which is 6 pixels. One that starts at 20 misses it and
    // keeps its corner with a size of 0, where 11 - 20 in unsigned numbers would give a huge
    // width.
    EXPECT_EQ(recordedScissor({}, viewport), viewport);
    EXPECT_EQ(recordedScissor({5, 5, 20, 20}, viewport), (EncoderRect{5, 5, 6, 6}));
    EXPECT_EQ(recordedScissor({20, 20, 4, 4}, viewport), (EncoderRect{20, 20, 0, 0}));
    EXPECT_EQ(intersectRects({0, 0, 64, 48}, {10, 20, 100, 100}), (EncoderRect{10, 20, 54, 28}));
}

// An offset is taken when it lies before the end of the buffer and, added to the base, is a
// multiple of the step, which is never less than 16. Offset 16 is refused at a step of 256 from
// base 0 but taken from base 240, as 240 + 16 is 256. A step of 0 also counts as 16, so nothing is
// divided by zero.
TEST(EncoderRules, BuffersBoundFromAnOffsetKeepToTheStep) {
    struct Case {
        uint64_t offset, base, size, step;
        bool taken;
    } cases[] = {
        {16, 0, 64, 4, true},
        {8, 0, 64, 4, false},   // not a multiple of 16
        {64, 0, 64, 4, false},  // at the end
        {256, 0, 512, 256, true},
        {16, 0, 512, 256, false},
        {16, 240, 512, 256, true}, // the range's own start counts
        {32, 0, 64, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bufferAtTaken(c.offset, c.base, c.size, c.step), c.taken) << c.offset << " in " << c.base;
    // The step given is 4 and the text says 16: the message applies the same minimum as the check.
    EXPECT_EQ(refusal::bufferAtRefused(8, 4, "the card"),
              "a buffer was bound 8 bytes in, which is past its end or not a multiple of 16, the least step the card "
              "binds a buffer at; it is not bound.  Bind it from its start, or keep its parts at multiples of 256 "
              "bytes.");
}

// The arguments of indexBounds are the count, the first index and the buffer's size in bytes, at 4
// bytes an index. Six from the second need (2 + 6) * 4 = 32 bytes and just fit; from the third
// they need 36.
TEST(EncoderRules, ReadsPastTheEndOfIndexIndirectAndFactorBuffersAreRefused) {
    EXPECT_EQ(refusal::indexBounds(6, 0, 24), "");
    EXPECT_EQ(refusal::indexBounds(7, 0, 24),
              "a draw asked for 7 indices from the 0-th, which needs 28 bytes, from a buffer holding only 24; it was "
              "refused rather than read past the end.  This is a fault in the program.");
    EXPECT_EQ(refusal::indexBounds(6, 2, 32), "");
    EXPECT_NE(refusal::indexBounds(6, 3, 32).find("needs 36 bytes"), std::string::npos);
    // The two largest 32-bit numbers add up to 8589934590, times 4 is 34359738360. Both steps need
    // 64 bits, or the sum would wrap and look small enough.
    EXPECT_NE(refusal::indexBounds(0xFFFFFFFFu, 0xFFFFFFFFu, 1024).find("needs 34359738360 bytes"),
              std::string::npos);

    // A record is 16 bytes unless the fourth argument says otherwise: 16 + 2 * 16 ends exactly at
    // 48. With records of 20 bytes, 20 + 3 * 20 ends at 80 and fits, while a start at 24 needs 84.
    EXPECT_EQ(refusal::indirectBounds(2, 16, 48), "");
    EXPECT_EQ(refusal::indirectBounds(2, 20, 48),
              "2 indirect draws were asked for from byte 20 of a buffer of 48 bytes, which needs 52 and a place a "
              "multiple of 4; they were refused rather than read past the end.  This is a fault in the program.");
    EXPECT_EQ(refusal::indirectBounds(2, 12, 48), ""); // 44 bytes of 48
    EXPECT_NE(refusal::indirectBounds(2, 18, 64), ""); // inside, but not a multiple of 4
    EXPECT_NE(refusal::indirectBounds(1, UINT64_MAX - 3, 64), ""); // would wrap to a small sum
    EXPECT_EQ(refusal::indirectBounds(3, 20, 80, 20), "");          // indexed draws of 20 bytes
    EXPECT_NE(refusal::indirectBounds(3, 24, 80, 20).find("which needs 84"), std::string::npos);

    // At 12 bytes a patch, 120 bytes hold the factors of exactly 10 patches and 96 those of 8.
    EXPECT_EQ(refusal::patchFactors(10, 120), "");
    EXPECT_EQ(refusal::patchFactors(10, 96),
              "a draw of 10 patches was asked, and the tessellation factors bound hold 8; it was refused rather than "
              "read past their end.  This is a fault in the program.");
}

TEST(EncoderRules, PipelinesFitPassesOfTheirTargetsOnly) {
    using orv::PixelFormat;
    // This pipeline has no depth, though a depth format is filled in. The misfit text below leaves
    // depth out, so it goes by the flag and not by the format.
    const PipelineTargets hdr{{PixelFormat::RGBA16Float}, false, false, PixelFormat::Depth32Float, 1};
    PipelineTargets pass = hdr;
    EXPECT_TRUE(pipelineFitsPass(hdr, pass));
    pass.colorFormats = {PixelFormat::BGRA8Unorm};
    EXPECT_FALSE(pipelineFitsPass(hdr, pass));
    EXPECT_EQ(refusal::pipelineMisfit("v/f", pass),
              "the pipeline 'v/f' was made for other targets than this pass's (BGRA8Unorm, 1 samples a pixel), so "
              "its draws are not made.  This is a fault in the program.");

    PipelineTargets depth = hdr;
    depth.hasDepth = true;
    depth.depthFormat = PixelFormat::Depth16Unorm;
    PipelineTargets depthPass = depth;
    EXPECT_TRUE(pipelineFitsPass(depth, depthPass));
    // Only the depth format differs now, which is enough for a misfit once both sides have depth.
    depthPass.depthFormat = PixelFormat::Depth32Float;
    EXPECT_FALSE(pipelineFitsPass(depth, depthPass));
    depthPass.samples = 4;
    depthPass.hasStencil = true;
    depthPass.colorFormats.clear();
    EXPECT_NE(refusal::pipelineMisfit("p", depthPass).find("(no colour, depth, stencil, 4 samples a pixel)"),
              std::string::npos);
    // A number outside the named formats gets an empty name, so the list starts with a bare comma
    // and the message is still made.
    PipelineTargets odd;
    odd.colorFormats = {PixelFormat(40), PixelFormat::R8Unorm};
    EXPECT_NE(refusal::pipelineMisfit("p", odd).find("(, R8Unorm, 1 samples"), std::string::npos);
}

// In the table, {true, false, true} is the case easily missed: a draw that reads nothing in place
// still waits if the one before it did.
TEST(EncoderRules, DrawsAfterAnInPlaceReadWaitForTheDrawsBefore) {
    // Draw 1 never waits; a later draw waits when it reads in place or the one before it did.
    struct Case {
        bool drawnBefore, reads, lastRead, waits;
    } cases[] = {
        {false, true, false, false}, {true, false, false, false}, {true, true, false, true},
        {true, false, true, true},   {true, true, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(needsInPlaceBarrier(c.drawnBefore, c.reads, c.lastRead), c.waits);
}

// Buffers sit in two separate runs of bindings. Vertex slots 0 to 15 are bindings 0 to 15, and
// slots 16 to 31 go on at 180, so 195 is slot 31. Fragment slots start at 16 and go on at 196.
// Textures are one run a stage: 32 to 95 for vertex and 96 to 159 for fragment. The table holds
// the ends of these runs, where a wrong base would show first.
TEST(EncoderRules, BindingNumbersNameTheirSlots) {
    struct Case {
        uint32_t binding;
        BindingRange range;
        uint32_t slot;
    } cases[] = {
        {0, BindingRange::VertexBuffers, 0},       {15, BindingRange::VertexBuffers, 15},
        {180, BindingRange::VertexBuffers, 16},    {195, BindingRange::VertexBuffers, 31},
        {16, BindingRange::FragmentBuffers, 0},    {196, BindingRange::FragmentBuffers, 16},
        {211, BindingRange::FragmentBuffers, 31},  {32, BindingRange::VertexTextures, 0},
        {95, BindingRange::VertexTextures, 63},    {96, BindingRange::FragmentTextures, 0},
        {159, BindingRange::FragmentTextures, 63}, {177, BindingRange::TargetsReadInPlace, 1},
        {214, BindingRange::Samplers, 17},
    };
    for (const Case& c : cases)
        EXPECT_EQ(slotOfBinding(c.binding, c.range), c.slot) << c.binding;
    EXPECT_EQ(bindingLabel(""), "");
    // The label brings its own leading space, so a message can put it straight after the slot
    // number.
    EXPECT_EQ(bindingLabel("paint"), " ('paint')");
}
