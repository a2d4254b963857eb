// The glow's making and resizing, on a device that records what it was asked for.

#include "scenes/framework/Glow.h"

#include "RecordingDevice.h"

#include <gtest/gtest.h>

namespace {

using zq::test::RecordingDevice;

// The order of the two requests is part of the check: index 0 must be the halving pipeline and
// index 1 the blurring one.
TEST(Glow, MakeAsksForBothPipelines)
{
    RecordingDevice device;
    zq::Glow glow;
    EXPECT_TRUE(glow.make(device));
    ASSERT_EQ(device.pipelines.size(), 2u);
    EXPECT_EQ(device.pipelines[0].fragment, "xkGlowHalveFragment");
    EXPECT_EQ(device.pipelines[1].fragment, "xkGlowBlurFragment");
    for (const auto& p : device.pipelines) {
        EXPECT_EQ(p.vertex, "xkGlowVertex");
        EXPECT_EQ(p.color, orv::PixelFormat::RGBA16Float);
        EXPECT_FALSE(p.hasDepth || p.blend || p.hasStencil || p.additive);
        EXPECT_EQ(p.samples, 1u);
    }

    // This device still records each request but answers null for it, so `make` has to notice the
    // missing pipelines and return false.
    RecordingDevice refusing;
    refusing.refusePipelines = true;
    zq::Glow without;
    EXPECT_FALSE(without.make(refusing));
}

TEST(Glow, ResizeMakesFiveTargetsOnlyWhenTheSizeChanges)
{
    RecordingDevice device;
    zq::Glow glow;
    ASSERT_TRUE(glow.resize(device, 1000, 3));
    ASSERT_EQ(device.targets.size(), 5u);
    // Each side is the one before it halved and rounded up: 1000 gives 500, 250, 125, and 3 gives
    // 2, 1, 1.
    const uint32_t sides[5][2] = {{500, 2}, {500, 2}, {250, 1}, {125, 1}, {125, 1}};
    const orv::RenderTarget* made[5] = {glow.half.get(), glow.halfTemp.get(), glow.quarter.get(), glow.eighth.get(),
                                        glow.eighthTemp.get()};
    for (int i = 0; i < 5; ++i) {
        const orv::TextureDescription& d = device.targets[i];
        EXPECT_EQ(d.width, sides[i][0]) << i;
        EXPECT_EQ(d.height, sides[i][1]) << i;
        EXPECT_EQ(d.format, orv::PixelFormat::RGBA16Float);
        EXPECT_EQ(d.samples, 1u);
        EXPECT_EQ(d.layers, 1u);
        EXPECT_EQ(d.mipLevels, 1u);
        EXPECT_EQ(d.depth, 1u);
        ASSERT_NE(made[i], nullptr);
        EXPECT_EQ(made[i]->size().width, sides[i][0]) << i;
    }
    EXPECT_EQ(glow.width, 1000u);
    EXPECT_EQ(glow.height, 3u);

    // The same size again: nothing made, nothing replaced.
    EXPECT_TRUE(glow.resize(device, 1000, 3));
    EXPECT_TRUE(glow.resize(device, 1000, 3));
    EXPECT_EQ(device.targets.size(), 5u);
    EXPECT_EQ(glow.half.get(), made[0]);

    // Another size replaces all five.
    EXPECT_TRUE(glow.resize(device, 1, 1));
    EXPECT_EQ(device.targets.size(), 10u);
    // Rounding up keeps a side of 1 at 1 through every halving, so no target is asked for with a
    // zero side.
    for (size_t i = 5; i < 10; ++i) {
        EXPECT_EQ(device.targets[i].width, 1u);
        EXPECT_EQ(device.targets[i].height, 1u);
    }
    EXPECT_NE(glow.eighthTemp.get(), made[4]);
}

TEST(Glow, ATargetThatDoesNotComeLeavesTheGlowUnsizedUntilNextTime)
{
    RecordingDevice device;
    zq::Glow glow;
    ASSERT_TRUE(glow.resize(device, 64, 64));
    // The count runs over the device's whole life, so the five targets already made come first and
    // three more are allowed.
    device.targetsGiven = 5 + 3; // the fourth target of the next making is refused
    EXPECT_FALSE(glow.resize(device, 128, 128));
    EXPECT_EQ(glow.half, nullptr);
    EXPECT_EQ(glow.width, 0u);
    EXPECT_EQ(glow.height, 0u);

    // With `half` gone, even the old size makes the targets again.
    device.targetsGiven = static_cast<size_t>(-1);
    EXPECT_TRUE(glow.resize(device, 128, 128));
    // The device lists refused targets too: 5 from the first size, 5 from the failed resize, which
    // went on asking after the refusal, and 5 now.
    EXPECT_EQ(device.targets.size(), 15u);
    EXPECT_NE(glow.half, nullptr);
}

} // namespace
