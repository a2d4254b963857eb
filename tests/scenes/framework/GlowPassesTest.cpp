// The glow chain encoded through a recording door: seven passes in order with their labels,
// targets, calls and uniform bytes; refused passes skipped; nothing at all without pipelines or
// targets.

#include "scenes/framework/Glow.h"

#include "RecordingDevice.h"
#include "RecordingDoor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using zq::test::RecordedPass;
using zq::test::RecordedTarget;
using zq::test::RecordingDevice;
using zq::test::RecordingDoor;

// Encodes the glow with a recording device and door and compares the result with a table of
// expected passes. The glow is first given its pipelines by make; encode then gets its targets
// from the device, halves the source three times, blurs the half and the eighth by way of their
// temporaries, and lists those two for the final draw. A missing pipeline or target makes encode
// return false before any pass is begun, while a pass the door refuses costs only that pass.
orv::TextureDescription sized(uint32_t width, uint32_t height)
{
    orv::TextureDescription d;
    d.width = width;
    d.height = height;
    return d;
}

std::vector<std::string> callNames(const RecordedPass& pass)
{
    std::vector<std::string> names;
    for (const auto& call : pass.calls)
        names.push_back(call.what);
    return names;
}

std::vector<float> uniformsOf(const RecordedPass& pass)
{
    for (const auto& call : pass.calls)
        if (call.what == "setUniforms") {
            // The 32 recorded bytes become eight floats.
            std::vector<float> floats(call.bytes.size() / 4);
            std::memcpy(floats.data(), call.bytes.data(), floats.size() * 4);
            return floats;
        }
    // Without a setUniforms call the list is empty and fails the comparison with the expected
    // eight.
    return {};
}

TEST(GlowPasses, SevenPassesInOrderThenBothGlowsForTheFinalDraw)
{
    RecordingDevice device;
    zq::Glow glow;
    ASSERT_TRUE(glow.make(device));
    // A height of 3 tries the rounding: it goes to 2, then 1, and stays at 1, while the width
    // halves evenly to 500, 250 and 125.
    RecordedTarget source(sized(1000, 3));
    RecordingDoor door;
    ASSERT_TRUE(glow.encode(device, door, source, 10.0f, 32.0f, 0.25f));

    // Fetched only after encode, which is what had the targets made; the table below needs their
    // addresses.
    orv::RenderTarget* half = glow.half.get();
    orv::RenderTarget* halfTemp = glow.halfTemp.get();
    orv::RenderTarget* quarter = glow.quarter.get();
    orv::RenderTarget* eighth = glow.eighth.get();
    orv::RenderTarget* eighthTemp = glow.eighthTemp.get();
    struct Want {
        const char* label;
        orv::Pipeline* pipeline;
        orv::RenderTarget* source;
        orv::RenderTarget* destination;
        std::vector<float> uniforms;
    };
    // Uniforms are source size, destination size, direction, radius and extra; the glass uniforms
    // put the destination first. Radii shrink with the picture: 10 becomes 5 at half size and 32
    // becomes 4 at an eighth. The 0.25 goes to the first halving alone.
    const Want want[7] = {
        {"Halcyra: glow, halved", glow.halve.get(), &source, half, {1000, 3, 500, 2, 0, 0, 0, 0.25f}},
        {"Halcyra: glow, a quarter", glow.halve.get(), half, quarter, {500, 2, 250, 1, 0, 0, 0, 0}},
        {"Halcyra: glow, an eighth", glow.halve.get(), quarter, eighth, {250, 1, 125, 1, 0, 0, 0, 0}},
        {"Halcyra: near glow, across", glow.blur.get(), half, halfTemp, {500, 2, 500, 2, 1, 0, 5, 0}},
        {"Halcyra: near glow, down", glow.blur.get(), halfTemp, half, {500, 2, 500, 2, 0, 1, 5, 0}},
        {"Halcyra: wide glow, across", glow.blur.get(), eighth, eighthTemp, {125, 1, 125, 1, 1, 0, 4, 0}},
        {"Halcyra: wide glow, down", glow.blur.get(), eighthTemp, eighth, {125, 1, 125, 1, 0, 1, 4, 0}},
    };
    // There is no setDepthState here as there is in the glass passes, so the uniforms are call 2
    // and the texture call 3.
    const std::vector<std::string> calls = {"setPipeline", "setCullMode", "setUniforms", "setTexture",
                                            "drawFullscreenTriangle"};
    ASSERT_EQ(door.passes.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        const RecordedPass& pass = door.passes[i];
        const Want& w = want[i];
        EXPECT_EQ(pass.description.name, w.label);
        ASSERT_EQ(pass.description.colorAttachments.size(), 1u) << w.label;
        const orv::ColorAttachment& colour = pass.description.colorAttachments[0];
        EXPECT_EQ(colour.target, w.destination) << w.label;
        // The old contents need not be loaded or cleared, because the fullscreen triangle writes
        // over the whole target.
        EXPECT_EQ(colour.load, orv::LoadAction::dontCare) << w.label;
        EXPECT_EQ(colour.store, orv::StoreAction::store) << w.label;
        EXPECT_EQ(pass.description.reads, std::vector<orv::RenderTarget*>{w.source}) << w.label;
        EXPECT_EQ(pass.description.depthTarget, nullptr) << w.label;
        EXPECT_TRUE(pass.released) << w.label;

        EXPECT_EQ(callNames(pass), calls) << w.label;
        EXPECT_EQ(pass.calls[0].object, w.pipeline) << w.label;
        EXPECT_EQ(pass.calls[1].number, static_cast<uint32_t>(orv::EncodeScope::CullMode::None)) << w.label;
        EXPECT_EQ(pass.calls[2].bytes.size(), 32u) << w.label;
        EXPECT_EQ(uniformsOf(pass), w.uniforms) << w.label;
        EXPECT_EQ(pass.calls[3].object, &w.source->readView()) << w.label;
        EXPECT_EQ(pass.calls[3].number, 0u) << w.label;
    }
    // The near glow comes first, then the wide one. Both blurs end in the target they started
    // from, so the temporaries are not listed.
    EXPECT_EQ(door.finalDrawReads, (std::vector<orv::RenderTarget*>{half, eighth}));

    // The next frame at the same size draws into the same targets.
    RecordingDoor next;
    ASSERT_TRUE(glow.encode(device, next, source, 10.0f, 32.0f, 0.25f));
    // Still the half, the quarter, the eighth and two temporaries after two frames; a higher count
    // would mean that targets were made again.
    EXPECT_EQ(device.targets.size(), 5u);
    EXPECT_EQ(next.finalDrawReads, door.finalDrawReads);
}

TEST(GlowPasses, ARefusedPassIsSkippedAndTheRestGoOn)
{
    RecordingDevice device;
    zq::Glow glow;
    ASSERT_TRUE(glow.make(device));
    RecordedTarget source(sized(64, 64));
    RecordingDoor door;
    // Refuses the first halving and the near glow's downward blur.
    door.refuse = {0, 4};
    EXPECT_TRUE(glow.encode(device, door, source, 8.0f, 8.0f, 0.0f));
    // A refused pass is still recorded in `passes`; only drawn() leaves it out.
    ASSERT_EQ(door.passes.size(), 7u);
    const auto drawn = door.drawn();
    ASSERT_EQ(drawn.size(), 5u);
    // Without 0 and 4 the drawn passes are 1, 2, 3, 5 and 6, so drawn[0] is pass 1 and drawn[3] is
    // pass 5.
    EXPECT_EQ(drawn[0]->description.name, "Halcyra: glow, a quarter");
    EXPECT_EQ(drawn[3]->description.name, "Halcyra: wide glow, across");
    // Both glows are listed for the final draw even though a pass that feeds one of them was
    // refused.
    EXPECT_EQ(door.finalDrawReads.size(), 2u);
}

TEST(GlowPasses, WithoutPipelinesOrTargetsNothingIsDrawn)
{
    RecordedTarget source(sized(64, 64));
    {
        RecordingDevice device;
        zq::Glow glow; // never made
        RecordingDoor door;
        EXPECT_FALSE(glow.encode(device, door, source, 8.0f, 8.0f, 0.0f));
        EXPECT_TRUE(door.passes.empty());
        EXPECT_TRUE(door.finalDrawReads.empty());
        // The pipelines are looked at before the device is asked for targets, so a glow without
        // them makes none.
        EXPECT_TRUE(device.targets.empty());
    }
    {
        RecordingDevice device;
        zq::Glow glow;
        ASSERT_TRUE(glow.make(device));
        // One short of the five targets the glow needs. Having some of them is not enough: encode
        // turns back before the first pass.
        device.targetsGiven = 4;
        RecordingDoor door;
        EXPECT_FALSE(glow.encode(device, door, source, 8.0f, 8.0f, 0.0f));
        EXPECT_TRUE(door.passes.empty());
        EXPECT_TRUE(door.finalDrawReads.empty());
    }
}

} // namespace
