// The recorded render-pass scope and the door's own rules, over a frame that keeps what it is
// handed: calls replay in order with their values, bytes copied once and objects held; a traced
// scene becomes three buffer binds; the door's refusals, once per door, and one scope at a time.

#include "render/DepthState.h"
#include "render/Pipeline.h"
#include "render/vulkan/door/DoorState.h"
#include "tests/render/vulkan/door/DoorFakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv::vulkan;
using namespace orv::vulkan::test;

// Empty handles: the recorded scope holds and forwards them, and the tests follow them by address
// and lifetime alone.
class FakePipeline final : public orv::Pipeline {};
class FakeDepthState final : public orv::DepthState {};

// An encoder that is not a pass scope.
class NotAPassScope final : public orv::EncodeScope {
public:
    // Each override adds to one counter and does nothing else, so a zero shows that no recorded
    // call got through, whichever call it was.
    void setPipeline(const std::shared_ptr<orv::Pipeline>&) override { ++calls; }
    void setTexture(const orv::TextureReadView&, uint32_t) override { ++calls; }
    void setVertexTexture(const orv::TextureReadView&, uint32_t) override { ++calls; }
    void setUniforms(const void*, uint64_t) override { ++calls; }
    void setDepthState(const std::shared_ptr<orv::DepthState>&) override { ++calls; }
    void setStencilReference(uint32_t) override { ++calls; }
    void setDepthBias(float, float, float) override { ++calls; }
    void setVertexBuffer(const std::shared_ptr<orv::Buffer>&, uint32_t) override { ++calls; }
    void setFragmentBuffer(const std::shared_ptr<orv::Buffer>&, uint32_t) override { ++calls; }
    void setTessellationFactorBuffer(const std::shared_ptr<orv::Buffer>&) override { ++calls; }
    void drawQuadPatches(uint32_t) override { ++calls; }
    void drawIndexedQuadPatchesIndirect(const std::shared_ptr<orv::Buffer>&, const std::shared_ptr<orv::Buffer>&,
                                        uint64_t, uint32_t) override {
        ++calls;
    }
    void setFillMode(FillMode) override { ++calls; }
    void drawLines(uint32_t) override { ++calls; }
    void drawTriangles(uint32_t, uint32_t) override { ++calls; }
    void drawTrianglesInstanced(uint32_t, uint32_t, uint32_t, uint32_t) override { ++calls; }
    void drawIndexedTriangles(const std::shared_ptr<orv::Buffer>&, uint32_t) override { ++calls; }
    void drawIndexedLines(const std::shared_ptr<orv::Buffer>&, uint32_t) override { ++calls; }
    void setCullMode(CullMode) override { ++calls; }
    bool setFrontFacing(Winding) override { return ++calls, true; }
    void drawFullscreenTriangle() override { ++calls; }
    void setViewport(double, double, double, double) override { ++calls; }
    void setScissor(const orv::PixelRect&) override { ++calls; }
    void setVertexBytes(const void*, uint64_t, uint32_t) override { ++calls; }
    void setFragmentBytes(const void*, uint64_t, uint32_t) override { ++calls; }
    void setVertexBufferAt(const std::shared_ptr<orv::Buffer>&, uint64_t, uint32_t) override { ++calls; }
    void setFragmentBufferAt(const std::shared_ptr<orv::Buffer>&, uint64_t, uint32_t) override { ++calls; }
    void drawIndexedTrianglesInstanced(const std::shared_ptr<orv::Buffer>&, uint32_t, uint32_t) override { ++calls; }
    void drawIndexedTrianglesInstancedFrom(const std::shared_ptr<orv::Buffer>&, uint32_t, uint32_t, int32_t, uint32_t,
                                           uint32_t) override {
        ++calls;
    }
    void drawTrianglesIndirect(const std::shared_ptr<orv::Buffer>&, uint64_t, uint32_t) override { ++calls; }
    void drawTriangleStripInstanced(uint32_t, uint32_t, uint32_t) override { ++calls; }
    void setFragmentRayStructure(const std::shared_ptr<orv::RayStructure>&, uint32_t) override { ++calls; }
    void setFragmentTracedScene(const std::shared_ptr<orv::TracedScene>&, uint32_t, uint32_t, uint32_t) override {
        ++calls;
    }
    int calls = 0;
};

orv::TextureDescription described(uint32_t width, uint32_t height, orv::PixelFormat format = orv::PixelFormat::RGBA8Unorm) {
    orv::TextureDescription d;
    d.width = width;
    d.height = height;
    d.format = format;
    return d;
}

class Door : public ::testing::Test {
protected:
    // The door writes final-draw reads into the fixture's list through this address, so they can
    // be looked at after the door is gone. A null compute device gives a door with no kernels.
    std::unique_ptr<orv::FramePasses> makeDoor(ComputeDevice* compute = nullptr) {
        return detail::makeDoor(reporting.context, frame, compute, &finalReads);
    }
    orv::RenderPassDescription colourPass(const char* name = "colour") {
        orv::RenderPassDescription d;
        d.name = name;
        d.colorAttachments.push_back({&colour});
        return d;
    }
    // Replays the frame's only pass onto a logging scope and answers its log.
    std::vector<std::string> replayed() {
        // An EXPECT, because an ASSERT cannot leave a function that returns a value; the check for
        // an empty list then keeps back() off it when nothing was recorded. A fresh logging scope
        // each time starts its numbering at #0 again.
        EXPECT_EQ(frame.passes.size(), 1u);
        LoggingPassScope live;
        if (!frame.passes.empty())
            frame.passes.back().encode(live);
        return live.log;
    }

    ReportingContext reporting;
    FakeFrame frame;
    std::vector<orv::RenderTarget*> finalReads;
    PlainTarget colour{described(8, 8)};
};

TEST_F(Door, EveryCallReplaysInOrderWithItsValues) {
    auto door = makeDoor();
    auto pipeline = std::make_shared<FakePipeline>();
    auto other = std::make_shared<FakePipeline>();
    auto depth = std::make_shared<FakeDepthState>();
    auto buffer = std::make_shared<PlainBuffer>();
    PlainTarget picture(described(4, 4));
    const uint8_t four[] = {1, 2, 3, 4};
    {
        auto scope = door->beginRenderPass(colourPass());
        ASSERT_TRUE(scope);
        scope->setPipeline(pipeline);                              // #0
        scope->setPipeline(other);                                 // #1, twice in a row replays twice
        // The log numbers an object when it first meets it, so the picture is #2 after the two
        // pipelines and stays #2 in the next call, although the slots differ.
        scope->setTexture(picture, 3);                             // #2
        scope->setVertexTexture(picture, 4);
        scope->setUniforms(four, 4);
        scope->setDepthState(depth);                               // #3
        scope->setStencilReference(7);
        scope->setDepthBias(0.5f, 1.5f, 2.5f);
        scope->setVertexBuffer(buffer, 1);                         // #4
        scope->setFragmentBuffer(buffer, 2);
        scope->setTessellationFactorBuffer(buffer);
        scope->drawQuadPatches(9);
        // A null buffer in a draw is recorded as null and left for the replay; the same holds for
        // the index buffer of drawIndexedLines below. Neither is reported.
        scope->drawIndexedQuadPatchesIndirect(buffer, nullptr, 40, 3);
        scope->setFillMode(orv::EncodeScope::FillMode::Lines);
        scope->drawLines(6);
        scope->drawTriangles(3, 1);
        scope->drawTrianglesInstanced(3, 1, 5, 2);
        scope->drawIndexedTriangles(buffer, 12);
        scope->drawIndexedLines(nullptr, 2);
        scope->setCullMode(orv::EncodeScope::CullMode::Back);
        EXPECT_TRUE(scope->setFrontFacing(static_cast<orv::EncodeScope::Winding>(9))); // refused only at replay
        scope->drawFullscreenTriangle();
        scope->setViewport(0.25, 1, 640, 480);
        scope->setScissor({-1, 2, 30, 40});
        scope->setVertexBytes(four, 2, 5);
        // Starts two bytes in, so the log must show 3,4/2 and then slot 6; a copy from the start
        // of the array would show 1,2.
        scope->setFragmentBytes(four + 2, 2, 6);
        scope->setVertexBufferAt(buffer, 256, 7);
        scope->setFragmentBufferAt(buffer, 512, 8);
        scope->drawIndexedTrianglesInstanced(buffer, 6, 4);
        // The -2 checks that a signed value comes through recording with its sign; the numbers
        // around it are all different, so a swapped pair would show.
        scope->drawIndexedTrianglesInstancedFrom(buffer, 6, 3, -2, 4, 1);
        scope->drawTrianglesIndirect(buffer, 16, 2);
        scope->drawTriangleStripInstanced(4, 0, 8);
        // Unlike a missing traced scene, a null ray structure is passed on to the replay here and
        // gives no report.
        scope->setFragmentRayStructure(nullptr, 9);
        EXPECT_TRUE(frame.passes.empty()); // nothing reaches the frame while the scope is held
    }
    // The whole list is compared at once, so a call that is dropped, doubled, merged or moved
    // fails the test, not just one with a wrong value.
    EXPECT_EQ(replayed(), (std::vector<std::string>{
                              "setPipeline(#0)", "setPipeline(#1)", "setTexture(#2 3)", "setVertexTexture(#2 4)",
                              "setUniforms(1,2,3,4/4)", "setDepthState(#3)", "setStencilReference(7)",
                              "setDepthBias(0.5 1.5 2.5)", "setVertexBuffer(#4 1)", "setFragmentBuffer(#4 2)",
                              "setTessellationFactorBuffer(#4)", "drawQuadPatches(9)",
                              "drawIndexedQuadPatchesIndirect(#4 null 40 3)", "setFillMode(1)",
                              "drawLines(6)", "drawTriangles(3 1)", "drawTrianglesInstanced(3 1 5 2)",
                              "drawIndexedTriangles(#4 12)", "drawIndexedLines(null 2)", "setCullMode(2)",
                              "setFrontFacing(9)", "drawFullscreenTriangle()", "setViewport(0.25 1 640 480)",
                              "setScissor(-1 2 30 40)", "setVertexBytes(1,2/2 5)", "setFragmentBytes(3,4/2 6)",
                              "setVertexBufferAt(#4 256 7)", "setFragmentBufferAt(#4 512 8)",
                              "drawIndexedTrianglesInstanced(#4 6 4)",
                              "drawIndexedTrianglesInstancedFrom(#4 6 3 -2 4 1)", "drawTrianglesIndirect(#4 16 2)",
                              "drawTriangleStripInstanced(4 0 8)", "setFragmentRayStructure(null 9)"}));
    EXPECT_TRUE(reporting.reports.empty());
}

TEST_F(Door, BytesAreCopiedAtTheCallAndObjectsHeldUntilThePassIsDropped) {
    auto door = makeDoor();
    std::weak_ptr<orv::Pipeline> pipelineSeen;
    std::weak_ptr<orv::Buffer> bufferSeen;
    {
        auto scope = door->beginRenderPass(colourPass());
        auto uniforms = std::make_unique<uint8_t[]>(3);
        std::memcpy(uniforms.get(), "\x05\x06\x07", 3);
        scope->setUniforms(uniforms.get(), 3);
        std::memset(uniforms.get(), 0xEE, 3); // overwritten, then freed, right after the call
        uniforms.reset();
        scope->setUniforms(nullptr, 16); // a null block replays as null and 0
        // A length of 0 counts as no bytes even with a valid pointer: it replays as null and 0.
        // The address of scope merely serves as one that is not null.
        scope->setFragmentBytes(&scope, 0, 1);
        auto pipeline = std::make_shared<FakePipeline>();
        auto buffer = std::make_shared<PlainBuffer>();
        pipelineSeen = pipeline;
        bufferSeen = buffer;
        scope->setPipeline(pipeline);
        scope->setVertexBuffer(buffer, 0);
    } // the scene's own pointers are gone here
    EXPECT_FALSE(pipelineSeen.expired());
    EXPECT_FALSE(bufferSeen.expired());
    // Replaying twice shows the recorded bytes are kept, not consumed.
    EXPECT_EQ(replayed(), replayed());
    EXPECT_EQ(replayed(), (std::vector<std::string>{"setUniforms(5,6,7/3)", "setUniforms(null/0)",
                                                     "setFragmentBytes(null/0 1)", "setPipeline(#0)",
                                                     "setVertexBuffer(#1 0)"}));
    // Dropping the pass releases the last hold, which also shows that the still living door keeps
    // no copy of its own.
    frame.passes.clear();
    EXPECT_TRUE(pipelineSeen.expired());
    EXPECT_TRUE(bufferSeen.expired());
}

TEST_F(Door, AnEmptyPassReachesTheFrameWithItsDescription) {
    auto door = makeDoor();
    PlainTarget resolve(described(8, 8));
    PlainTarget depth(described(8, 8, orv::PixelFormat::Depth32Float));
    PlainTarget read(described(2, 2));
    PlainBuffer written;
    // Starts from the usual colour pass and then gives the fields values that can be told apart,
    // so one the door puts in the wrong place shows up below.
    orv::RenderPassDescription d = colourPass("empty");
    d.colorAttachments[0].load = orv::LoadAction::clear;
    d.colorAttachments[0].store = orv::StoreAction::dontCare;
    d.colorAttachments[0].clearColor = {0.1, 0.2, 0.3, 0.4};
    d.colorAttachments[0].resolveTarget = &resolve;
    d.colorAttachments[0].readInPlace = true;
    d.depthTarget = &depth;
    d.depthLoad = orv::LoadAction::load;
    d.depthStore = orv::StoreAction::store;
    d.depthClear = 0.25;
    d.stencilTarget = &depth;
    d.stencilClear = 9;
    d.reads = {&read, &colour};
    d.buffersWritten = {&written};
    // Releasing the scope is what hands the pass over, so a pass without a single draw still
    // reaches the frame, with its loads, clears and stores.
    door->beginRenderPass(d).reset();
    ASSERT_EQ(frame.passes.size(), 1u);
    // This refers into frame.passes, which grows when the second pass below arrives, so read it
    // before that.
    const PassDescription& out = frame.passes[0].description;
    EXPECT_EQ(out.name, "empty");
    ASSERT_EQ(out.colorAttachments.size(), 1u);
    EXPECT_EQ(out.colorAttachments[0].target, &colour);
    EXPECT_EQ(out.colorAttachments[0].load, orv::LoadAction::clear);
    EXPECT_EQ(out.colorAttachments[0].store, orv::StoreAction::dontCare);
    EXPECT_EQ(out.colorAttachments[0].clearColor, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(out.colorAttachments[0].resolveTarget, &resolve);
    EXPECT_TRUE(out.colorAttachments[0].readInPlace);
    EXPECT_EQ(out.depthTarget, &depth);
    EXPECT_EQ(out.depthLoad, orv::LoadAction::load);
    EXPECT_EQ(out.depthStore, orv::StoreAction::store);
    EXPECT_EQ(out.depthClear, 0.25f);
    // Stencil 9 and depth 0.25 go to their own fields alone: this one stays 0 and
    // stencilClearDepth stays 1, even though both clears name the same target.
    EXPECT_EQ(out.depthClearStencil, 0u);
    EXPECT_EQ(out.stencilTarget, &depth);
    EXPECT_EQ(out.stencilClear, 9u);
    EXPECT_EQ(out.stencilClearDepth, 1.0f);
    EXPECT_EQ(out.reads, (std::vector<orv::RenderTarget*>{&read, &colour}));
    EXPECT_EQ(out.buffersWritten, (std::vector<const orv::Buffer*>{&written}));
    // replayed() expects exactly one pass, so it has to come before the second pass is recorded.
    EXPECT_TRUE(replayed().empty());

    // The replay finds nothing to replay onto in an encoder that is not a pass scope.
    {
        auto scope = door->beginRenderPass(colourPass());
        // One recorded draw gives the replay something to lose: without it the count would be 0 in
        // any case.
        scope->drawFullscreenTriangle();
    }
    NotAPassScope notPass;
    frame.passes.back().encode(notPass);
    EXPECT_EQ(notPass.calls, 0);
}

TEST_F(Door, ATracedSceneBecomesThreeFragmentBuffersAndAForeignOneIsReportedEachTime) {
    auto door = makeDoor();
    auto scene = std::make_shared<FakeTracedScene>();
    {
        auto scope = door->beginRenderPass(colourPass());
        // These reports are not held to one per door: ten nulls and one foreign scene make the
        // eleven expected below.
        for (int i = 0; i < 10; ++i)
            scope->setFragmentTracedScene(nullptr, 1, 2, 3);
        scope->setFragmentTracedScene(std::make_shared<ForeignTracedScene>(), 1, 2, 3);
        scope->setFragmentTracedScene(scene, 4, 5, 6);
    }
    const std::string text = "A traced scene this Vulkan device did not make (or none) was bound to a fragment, so it "
                             "traces none.  This is a fault in the program.";
    EXPECT_EQ(reporting.reports, std::vector<std::string>(11, text));
    LoggingPassScope live;
    // Naming the buffers first ties #0, #1 and #2 to the scene's own order. Without this the log
    // would number them as they arrive, and two swapped buffers would read the same.
    live.name(scene->buffers[0].get());
    live.name(scene->buffers[1].get());
    live.name(scene->buffers[2].get());
    frame.passes.back().encode(live);
    EXPECT_EQ(live.log, (std::vector<std::string>{"setFragmentBuffer(#0 4)", "setFragmentBuffer(#1 5)",
                                                  "setFragmentBuffer(#2 6)"}));
}

TEST_F(Door, OneScopeAtATimeAndEachRefusalOncePerDoor) {
    auto door = makeDoor();
    auto buffer = std::make_shared<PlainBuffer>();
    auto scene = std::make_shared<FakeTracedScene>();
    const uint8_t bytes[4] = {};
    const std::string open = " was asked of the door while one of its scopes was still open; it is refused.  Let the "
                             "scope go first.  This is a fault in the program.";
    // Held until the reset further down; while it lives, the door turns away what is asked of it
    // in between, apart from the three calls marked below.
    auto first = door->beginRenderPass(colourPass());
    ASSERT_TRUE(first);
    EXPECT_FALSE(door->beginRenderPass(colourPass()));
    // The second refusal of the same kind is silent. Twelve calls are refused here and nine
    // reports follow, because the render passes, the two read-backs and the two fills each share
    // one.
    EXPECT_FALSE(door->beginRenderPass(colourPass()));
    // This door has no compute device either, yet the report speaks of the open scope, so that
    // check comes first.
    EXPECT_FALSE(door->beginKernelPass({"k"}));
    EXPECT_FALSE(door->upload(colour, bytes, 32, {}));
    EXPECT_FALSE(door->readBack(buffer));
    EXPECT_FALSE(door->readBack(colour, {}));
    EXPECT_FALSE(door->fillBuffer(buffer, 1));
    EXPECT_FALSE(door->fillBufferPart(buffer, 1, 0, 4));
    EXPECT_FALSE(door->uploadBuffer(buffer, 0, bytes, 4));
    EXPECT_FALSE(door->makeLevels(colour));
    EXPECT_FALSE(door->beginTracedScene(*scene));
    EXPECT_FALSE(door->buildTracedScene(*scene));
    // The refusal comes before the scene is touched, so neither begin nor build was called on it.
    EXPECT_TRUE(scene->calls.empty());
    // These three still answer while the scope is held.
    bool ran = false;
    // The callback holds ran by reference and must have run once the frame has been waited for, so
    // ran has to live until then.
    door->whenDone([&] { ran = true; });
    door->readInFinalDraw(&colour);
    EXPECT_FALSE(door->hasKernels());
    EXPECT_EQ(reporting.reports,
              (std::vector<std::string>{
                  "The portable door: a render pass" + open, "The portable door: a kernel pass" + open,
                  "The portable door: an upload" + open, "The portable door: a read-back" + open,
                  "The portable door: a fill" + open, "The portable door: an upload into a buffer" + open,
                  "The portable door: a target's levels" + open, "The portable door: a traced scene's slot" + open,
                  "The portable door: a traced scene's build" + open}));
    first.reset();
    // The scope is a temporary and is released at the end of this statement, which hands over a
    // second pass beside the one from first.
    EXPECT_TRUE(door->beginRenderPass(colourPass()));
    EXPECT_EQ(frame.passes.size(), 2u);
    EXPECT_EQ(finalReads, (std::vector<orv::RenderTarget*>{&colour}));
    frame.wait();
    EXPECT_TRUE(ran);

    // A new door reports the same mistake afresh.
    reporting.reports.clear();
    // The old door is still there: which reports were already made is remembered by the door, not
    // by the frame they share.
    auto next = makeDoor();
    // Declared after its door, so the scope goes before the door does when the test ends.
    auto held = next->beginRenderPass(colourPass());
    EXPECT_FALSE(next->beginRenderPass(colourPass()));
    EXPECT_EQ(reporting.reports, (std::vector<std::string>{"The portable door: a render pass" + open}));
}

TEST_F(Door, PassesWithoutTargetsOrWithVolumesAreRefused) {
    orv::TextureDescription volumeSize = described(8, 8);
    // A depth of 4 makes this target a volume; its width, height and format are those of the
    // ordinary colour target.
    volumeSize.depth = 4;
    PlainTarget volume(volumeSize);
    PlainTarget depth(described(8, 8, orv::PixelFormat::Depth32Float));
    // One description to try: shape fills in a description that has nothing but the name p, and
    // report is what the door must say. The report points into the strings below, which must
    // outlive the table.
    struct Case {
        const char* name;
        std::function<void(orv::RenderPassDescription&)> shape;
        const char* report; // null: accepted
    };
    const std::string none = "The portable door: a render pass with no target was asked for, which would draw "
                             "nowhere; it is refused.  This is a fault in the program.";
    const std::string depthVolume = "The portable door: the render pass 'p' was refused: its depth or stencil target "
                                    "is a volume, which kernels write and no pass draws into.  This is a fault in "
                                    "the program.";
    const std::string colourVolume = "The portable door: the render pass 'p' was refused: a colour target is a "
                                     "volume, which kernels write and no pass draws into.  This is a fault in the "
                                     "program.";
    // Depth alone or stencil alone is enough of a target. A colour attachment with a null target
    // counts as one here and is not refused by the door.
    const Case cases[] = {
        {"nothing", [](orv::RenderPassDescription&) {}, none.c_str()},
        {"only a depth target", [&](orv::RenderPassDescription& d) { d.depthTarget = &depth; }, nullptr},
        {"only a stencil target", [&](orv::RenderPassDescription& d) { d.stencilTarget = &depth; }, nullptr},
        {"a null colour target is left to the pass", [](orv::RenderPassDescription& d) { d.colorAttachments.push_back({}); },
         nullptr},
        {"a volume as depth", [&](orv::RenderPassDescription& d) { d.depthTarget = &volume; }, depthVolume.c_str()},
        {"a volume as stencil", [&](orv::RenderPassDescription& d) { d.stencilTarget = &volume; }, depthVolume.c_str()},
        {"a volume as colour", [&](orv::RenderPassDescription& d) { d.colorAttachments.push_back({&volume}); },
         colourVolume.c_str()},
        {"a volume as resolve target",
         [&](orv::RenderPassDescription& d) {
             // An ordinary colour target comes first, so the resolve target is the one thing left
             // to refuse, and it gets the colour target's report.
             d.colorAttachments.push_back({&colour});
             d.colorAttachments.back().resolveTarget = &volume;
         },
         colourVolume.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reporting.reports.clear();
        frame.passes.clear();
        // A new door for each case, because a door gives each refusal once: the volume as stencil
        // has the same report as the volume as depth and would stay silent on a shared door.
        auto door = makeDoor();
        orv::RenderPassDescription d;
        d.name = "p";
        c.shape(d);
        // Asking twice checks both ways: a refused description gives two refusals but one report,
        // an accepted one gives two passes. The scope goes at the end of each round, or the second
        // round would be turned away for an open scope.
        for (int twice = 0; twice < 2; ++twice) {
            auto scope = door->beginRenderPass(d);
            EXPECT_EQ(bool(scope), c.report == nullptr);
        }
        EXPECT_EQ(frame.passes.size(), c.report ? 0u : 2u);
        EXPECT_EQ(reporting.reports, c.report ? std::vector<std::string>{c.report} : std::vector<std::string>{});
    }
}

TEST_F(Door, FinalDrawReadsKeepEachTargetOnceAndKernelsNeedAComputeDevice) {
    PlainTarget other(described(2, 2));
    {
        auto door = makeDoor();
        door->readInFinalDraw(&colour);
        door->readInFinalDraw(&other);
        // Asking again changes nothing, neither adding a second entry nor moving the first, so the
        // list stays in the order of the first requests.
        door->readInFinalDraw(&colour);
        door->readInFinalDraw(&other);
        EXPECT_EQ(finalReads, (std::vector<orv::RenderTarget*>{&colour, &other}));
        EXPECT_FALSE(door->hasKernels());
        EXPECT_FALSE(door->beginKernelPass({"blur"}));
        EXPECT_FALSE(door->beginKernelPass({"blur"}));
        EXPECT_EQ(reporting.reports,
                  (std::vector<std::string>{
                      "The portable door: a kernel pass was asked of a door with no kernels (no compute device "
                      "attached to the Vulkan device: VulkanDevice::attachCompute); it is refused, and the effect "
                      "that asked goes without it."}));
    }
    // The door leaves the caller's list as it is.
    EXPECT_EQ(finalReads.size(), 2u);
    // Declared before the door that keeps its address, so it is destroyed after it.
    FakeComputeDevice compute;
    auto door = makeDoor(&compute);
    EXPECT_TRUE(door->hasKernels());
    // The unnamed scope is released at once, so the compute device already has the pass on the
    // next line.
    EXPECT_TRUE(door->beginKernelPass({"blur"}));
    ASSERT_EQ(compute.passes.size(), 1u);
    EXPECT_EQ(compute.passes[0].frame, &frame);
    EXPECT_EQ(compute.passes[0].description.name, "blur");
}

TEST_F(Door, TracedScenesAreBegunBuiltAndEndedWithTheDoor) {
    auto scene = std::make_shared<FakeTracedScene>();
    auto refusing = std::make_shared<FakeTracedScene>();
    // A scene of ours that declines: begin is called on it and answers false, which the door
    // passes on without a report.
    refusing->beginAnswer = false;
    ForeignTracedScene foreign;
    {
        auto door = makeDoor();
        EXPECT_TRUE(door->beginTracedScene(*scene));
        EXPECT_FALSE(door->beginTracedScene(*refusing));
        EXPECT_TRUE(door->buildTracedScene(*scene));
        // Begin and build on a foreign scene are reported separately, each with its own text,
        // since one does not use up the other's report.
        EXPECT_FALSE(door->beginTracedScene(foreign));
        EXPECT_FALSE(door->buildTracedScene(foreign));
        // Nothing is ended while the door lives; the end comes when the door is destroyed at the
        // closing brace.
        EXPECT_EQ(scene->calls, (std::vector<std::string>{"begin", "build"}));
    }
    EXPECT_EQ(scene->calls, (std::vector<std::string>{"begin", "build", "end"}));
    EXPECT_EQ(refusing->calls, (std::vector<std::string>{"begin"})); // not taken: not ended
    EXPECT_EQ(reporting.reports,
              (std::vector<std::string>{"The portable door: a traced scene this Vulkan device did not make was begun, "
                                        "so nothing is traced.  This is a fault in the program.",
                                        "The portable door: a traced scene this Vulkan device did not make was to be "
                                        "built, so nothing is traced.  This is a fault in the program."}));
}

} // namespace
