// The glass passes through a recording door: the pass each function begins, what it says on the
// scope, the uniforms of a blur and a reduction, and refused passes skipped.

#include "scenes/framework/Glass.h"

#include "render/DepthState.h"
#include "render/Pipeline.h"

#include "RecordingDevice.h"
#include "RecordingDoor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zq::test::RecordedPass;
using zq::test::RecordedTarget;
using zq::test::RecordingDoor;

// Runs the glass functions against a door that records passes, then compares what it kept. The
// fixture's three targets differ in size, so a swapped source and destination shows in the
// uniforms as well as in the pointers. expectGlassPass checks what blur and reduction passes
// share, from the attachment to the release, and uniformsOf pulls out the floats in which they
// differ. Recorded calls are found by index, so the checks depend on the order of calls, and
// refusals are set on the door before the function under test is called.
orv::TextureDescription sized(uint32_t width, uint32_t height)
{
    orv::TextureDescription d;
    d.width = width;
    d.height = height;
    return d;
}

// Carries no state: the tests only compare its address with the object the door recorded.
struct Made final : orv::Pipeline {};
struct Depth final : orv::DepthState {};

std::vector<float> uniformsOf(const RecordedPass& pass)
{
    for (const auto& call : pass.calls)
        if (call.what == "setUniforms") {
            // Four bytes make one float, so 32 recorded bytes give eight.
            std::vector<float> floats(call.bytes.size() / 4);
            std::memcpy(floats.data(), call.bytes.data(), floats.size() * 4);
            return floats;
        }
    // A pass without uniforms gives an empty list, which fails a comparison with eight floats.
    return {};
}

// An ASSERT in here ends only this helper; the calling test carries on with its own checks.
void expectGlassPass(const RecordedPass& pass, const char* label, orv::RenderTarget* destination,
                     orv::RenderTarget* source, const orv::Pipeline* pipeline, const orv::DepthState* depth)
{
    EXPECT_EQ(pass.description.name, label);
    // Must stop here on an empty list, since the next line takes the first attachment.
    ASSERT_EQ(pass.description.colorAttachments.size(), 1u);
    const orv::ColorAttachment& colour = pass.description.colorAttachments[0];
    EXPECT_EQ(colour.target, destination);
    EXPECT_EQ(colour.load, orv::LoadAction::clear);
    EXPECT_EQ(colour.store, orv::StoreAction::store);
    EXPECT_EQ(colour.clearColor, (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pass.description.reads, std::vector<orv::RenderTarget*>{source});
    std::vector<std::string> names;
    for (const auto& call : pass.calls)
        names.push_back(call.what);
    // The checks below find each call by its place in this list: 0 the pipeline, 1 the depth
    // state, 2 the cull mode, 4 the texture.
    EXPECT_EQ(names, (std::vector<std::string>{"setPipeline", "setDepthState", "setCullMode", "setUniforms",
                                               "setTexture", "drawFullscreenTriangle"}));
    EXPECT_EQ(pass.calls[0].object, pipeline);
    EXPECT_EQ(pass.calls[1].object, depth);
    EXPECT_EQ(pass.calls[2].number, static_cast<uint32_t>(orv::EncodeScope::CullMode::None));
    EXPECT_EQ(pass.calls[4].object, &source->readView());
    EXPECT_EQ(pass.calls[4].number, 0u);
    // The pass has to be over by the time the glass function returns, not left open for the
    // caller.
    EXPECT_TRUE(pass.released);
}

// Built anew for each test, so `door` starts empty and its pass indexes from 0. `big` is eight
// times `small` and twice `temp` along both axes.
struct GlassFixture : ::testing::Test {
    std::shared_ptr<orv::Pipeline> pipeline = std::make_shared<Made>();
    std::shared_ptr<orv::DepthState> depth = std::make_shared<Depth>();
    RecordedTarget big{sized(1920, 1080)};
    RecordedTarget small{sized(240, 135)};
    RecordedTarget temp{sized(960, 540)};
    RecordingDoor door;
};

TEST_F(GlassFixture, BeginGlassPassClearsItsTargetAndListsItsReads)
{
    auto scope = zq::beginGlassPass(door, "Glass: begun", &small, {&big, &temp});
    ASSERT_TRUE(scope);
    ASSERT_EQ(door.passes.size(), 1u);
    EXPECT_EQ(door.passes[0].description.name, "Glass: begun");
    EXPECT_EQ(door.passes[0].description.colorAttachments[0].target, &small);
    EXPECT_EQ(door.passes[0].description.colorAttachments[0].load, orv::LoadAction::clear);
    EXPECT_EQ(door.passes[0].description.reads, (std::vector<orv::RenderTarget*>{&big, &temp}));
    // The pass lasts as long as its scope is held; letting go of it is what marks the pass
    // released.
    scope.reset();
    EXPECT_TRUE(door.passes[0].released);

    // Refusals go by the index of the pass asked for: the door has had pass 0, so 1 refuses the
    // next one.
    door.refuse = {1};
    EXPECT_FALSE(zq::beginGlassPass(door, "Glass: refused", &small, {}));
}

TEST_F(GlassFixture, DrawGlassPassSaysItsCallsWithTheScenesBytes)
{
    // Eight different values, so a float lost or moved shows. The function gets a bare pointer
    // without a length, so the array must hold all eight.
    const std::array<float, 8> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    zq::drawGlassPass(door, "Glass: one", &small, &big, pipeline, depth, bytes.data());
    ASSERT_EQ(door.passes.size(), 1u);
    expectGlassPass(door.passes[0], "Glass: one", &small, &big, pipeline.get(), depth.get());
    EXPECT_EQ(uniformsOf(door.passes[0]), std::vector<float>(bytes.begin(), bytes.end()));
}

TEST_F(GlassFixture, BlurGoesAcrossIntoTheTemporaryAndDownBack)
{
    struct Case {
        float radius;
        float taps;
    };
    // Taps are three times the radius, rounded up and held between 1 and 16: radius 2 gives 6,
    // radius 10 gives 30 and is held at 16.
    for (const Case c : {Case{0.0f, 1}, Case{2.0f, 6}, Case{10.0f, 16}}) {
        // A door for each case, so that its two passes are always 0 and 1.
        RecordingDoor blur;
        zq::blurGlass(blur, "Glass: blur", &big, &temp, pipeline, depth, c.radius);
        ASSERT_EQ(blur.passes.size(), 2u);
        expectGlassPass(blur.passes[0], "Glass: blur", &temp, &big, pipeline.get(), depth.get());
        expectGlassPass(blur.passes[1], "Glass: blur", &big, &temp, pipeline.get(), depth.get());
        // Destination size, source size, direction, radius, taps. The second half swaps the sizes
        // and turns the direction from x to y.
        EXPECT_EQ(uniformsOf(blur.passes[0]), (std::vector<float>{960, 540, 1920, 1080, 1, 0, c.radius, c.taps}));
        EXPECT_EQ(uniformsOf(blur.passes[1]), (std::vector<float>{1920, 1080, 960, 540, 0, 1, c.radius, c.taps}));
    }

    // A refused first half leaves the second to go on.
    door.refuse = {0};
    zq::blurGlass(door, "Glass: blur", &big, &temp, pipeline, depth, 1.0f);
    // drawn() leaves out refused passes, so its first entry is the second half, which writes to
    // `big`.
    ASSERT_EQ(door.drawn().size(), 1u);
    EXPECT_EQ(door.drawn()[0]->description.colorAttachments[0].target, &big);
}

TEST_F(GlassFixture, ReduceShrinksByHalfTheRatioRoundedUp)
{
    zq::reduceGlass(door, "Glass: reduce", &small, &big, pipeline, depth);
    zq::reduceGlass(door, "Glass: same size", &big, &big, pipeline, depth);
    ASSERT_EQ(door.passes.size(), 2u);
    expectGlassPass(door.passes[0], "Glass: reduce", &small, &big, pipeline.get(), depth.get());
    // 1920 / 240 and 1080 / 135 are both 8, and half of that is 4. At equal sizes the ratio is 1,
    // and its half, 0.5, rounds up to 1.
    EXPECT_EQ(uniformsOf(door.passes[0]), (std::vector<float>{240, 135, 1920, 1080, 4, 4, 0, 0}));
    EXPECT_EQ(uniformsOf(door.passes[1]), (std::vector<float>{1920, 1080, 1920, 1080, 1, 1, 0, 0}));
}

TEST_F(GlassFixture, AMissingTargetDrawsNothing)
{
    // In turn a null destination, a null temporary and a null source. The blur needs its temporary
    // in both halves, as destination and then as source, so neither half begins a pass.
    zq::drawGlassPass(door, "Glass: none", nullptr, &big, pipeline, depth, nullptr);
    zq::blurGlass(door, "Glass: none", &big, nullptr, pipeline, depth, 1.0f);
    zq::reduceGlass(door, "Glass: none", &small, nullptr, pipeline, depth);
    EXPECT_TRUE(door.passes.empty());
}

} // namespace
