// The recorded kernel scope over a compute device that keeps the passes handed to it: kernels
// become their compute pipelines, dispatches by groups are checked against the kernel's fixed
// group and refused once per pass, structures and traced scenes become buffer binds, and every pass
// reaches the compute device, empty or refused.

#include "render/KernelPipeline.h"
#include "render/vulkan/door/DoorState.h"
#include "render/vulkan/frames/FrameServices.h"
#include "tests/render/vulkan/door/DoorFakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv::vulkan;
using namespace orv::vulkan::test;

// A kernel pipeline that detail::makeKernelPipeline did not produce, so the door has no Vulkan
// compute pipeline to take from it. Setting it is recorded as setPipeline(none), just as a null
// is.
class ForeignKernel final : public orv::KernelPipeline {
public:
    const std::string& name() const override { return name_; }
    uint32_t threadExecutionWidth() const override { return 1; }
    uint32_t maxThreadsPerGroup() const override { return 1; }

private:
    std::string name_ = "foreign";
};

class KernelPasses : public ::testing::Test {
protected:
    // Doors share the fixture's frame, reports and compute device, so passes from one door after
    // another pile up in compute.passes. The null is the list of final-draw reads, which these
    // tests do not use.
    std::unique_ptr<orv::FramePasses> makeDoor() { return detail::makeDoor(reporting.context, frame, &compute, nullptr); }
    // Replays pass `index` onto a logging scope and answers its log.
    std::vector<std::string> replayed(size_t index = 0) {
        LoggingComputeScope live;
        // ADD_FAILURE marks the test failed but does not leave the function, so a missing pass
        // answers an empty log instead of reading past the end of the passes.
        if (index < compute.passes.size())
            compute.passes[index].replay(live);
        else
            ADD_FAILURE() << "no pass " << index;
        return live.log;
    }
    // Builds the report word for word; the two groups come in already spelled out, as in "8 by 8
    // by 1", so a change to the door's wording needs the same change here.
    static std::string groupText(const char* pass, const char* asked, const char* kernel) {
        return std::string("In the kernel pass '") + pass + "': a dispatch by groups of " + asked +
               " was asked of a kernel whose group is " + kernel +
               " on Vulkan (fixed in its SPIR-V), so it is not made.  Size the group by the kernel's "
               "threadExecutionWidth and maxThreadsPerGroup, which are that group.";
    }

    ReportingContext reporting;
    FakeFrame frame;
    FakeComputeDevice compute;
    // Both groups hold 64 threads, 8 * 8 * 1 and 64 * 1 * 1, so a check that compared thread
    // counts instead of the three sizes would let the wrong kernel's group through.
    std::shared_ptr<orv::KernelPipeline> blur =
        detail::makeKernelPipeline(std::make_shared<FakeComputePipeline>("blur", orv::GridSize{8, 8, 1}));
    std::shared_ptr<orv::KernelPipeline> line =
        detail::makeKernelPipeline(std::make_shared<FakeComputePipeline>("line", orv::GridSize{64, 1, 1}));
};

TEST_F(KernelPasses, TheKernelAnswersItsFixedGroup) {
    EXPECT_EQ(blur->name(), "blur");
    // The width is the group's first size and the maximum is the product of all three: 8 and 8 * 8
    // * 1 = 64 for blur.
    EXPECT_EQ(blur->threadExecutionWidth(), 8u);
    EXPECT_EQ(blur->maxThreadsPerGroup(), 64u);
    EXPECT_EQ(line->threadExecutionWidth(), 64u);
    EXPECT_FALSE(detail::makeKernelPipeline(nullptr));
}

TEST_F(KernelPasses, DispatchesByGroupsNameTheKernelsGroupOrAreRefusedOncePerPass) {
    auto door = makeDoor();
    auto buffer = std::make_shared<PlainBuffer>(48);
    {
        auto scope = door->beginKernelPass({"smear"});
        ASSERT_TRUE(scope);
        scope->setPipeline(blur);
        scope->dispatchThreadgroups({4, 4, 1}, {8, 8, 1});
        for (int i = 0; i < 10; ++i)
            scope->dispatchThreadgroups({4, 4, 1}, {64, 1, 1});
        // Offset 12 is refused and offset 0 below is kept, so the log's "48 0" shows which of the
        // two indirect dispatches was recorded. This refusal shares the pass's one report with the
        // ten direct ones.
        scope->dispatchThreadgroupsIndirect(buffer, 12, {64, 1, 1});
        scope->dispatchThreadgroupsIndirect(buffer, 0, {8, 8, 1});
        scope->dispatchThreads({100, 3, 1}, {1, 2, 3}); // the group is not read
        // The pass is handed over when the scope is destroyed at the closing brace, not call by
        // call.
        EXPECT_TRUE(compute.passes.empty());
    }
    EXPECT_EQ(reporting.reports, (std::vector<std::string>{groupText("smear", "64 by 1 by 1", "8 by 8 by 1")}));
    EXPECT_EQ(replayed(), (std::vector<std::string>{"setPipeline(blur)", "dispatchThreadgroups(4x4x1)",
                                                    "dispatchThreadgroupsIndirect(48 0)",
                                                    "dispatchThreads(100x3x1)"}));
    // The next pass reports the same mistake again.
    door->beginKernelPass({"smear"}).reset(); // empty, still handed over
    {
        auto scope = door->beginKernelPass({"smear"});
        scope->setPipeline(blur);
        scope->dispatchThreadgroups({1, 1, 1}, {64, 1, 1});
    }
    ASSERT_EQ(compute.passes.size(), 3u);
    EXPECT_TRUE(replayed(1).empty());
    // One report from the first pass and one from the third: the limit is kept by the pass, not by
    // the door.
    EXPECT_EQ(reporting.reports.size(), 2u);
    EXPECT_EQ(reporting.reports.back(), groupText("smear", "64 by 1 by 1", "8 by 8 by 1"));
}

TEST_F(KernelPasses, WithoutAKernelOfOursTheGroupIsNothingAndTheLiveScopeHasNoKernel) {
    auto door = makeDoor();
    {
        auto scope = door->beginKernelPass({"early"});
        scope->dispatchThreadgroups({2, 2, 2}, {8, 8, 1}); // before any kernel: against 0 by 0 by 0
        scope->dispatchThreadgroups({2, 2, 2}, {0, 0, 0}); // passes, left to the live scope
        // The null and the foreign kernel are each recorded as setPipeline(none), so at replay the
        // live scope does not go on with an earlier kernel. They share one report.
        scope->setPipeline(nullptr);
        scope->setPipeline(std::make_shared<ForeignKernel>());
        scope->dispatchThreads({16, 1, 1}, {1, 1, 1});
        scope->setPipeline(line); // a good kernel puts the group and the live kernel back
        scope->dispatchThreadgroups({3, 1, 1}, {64, 1, 1});
    }
    const std::string kernelText = "In the kernel pass 'early': a kernel this Vulkan device did not make (or none) "
                                   "was set, so the kernel pass's dispatches are not made.  This is a fault in the "
                                   "program.";
    // The group report and the kernel report are limited separately, so the first does not silence
    // the second in the same pass.
    EXPECT_EQ(reporting.reports, (std::vector<std::string>{groupText("early", "8 by 8 by 1", "0 by 0 by 0"), kernelText}));
    EXPECT_EQ(replayed(), (std::vector<std::string>{"dispatchThreadgroups(2x2x2)", "setPipeline(none)",
                                                    "setPipeline(none)", "dispatchThreads(16x1x1)",
                                                    "setPipeline(line)", "dispatchThreadgroups(3x1x1)"}));
}

TEST_F(KernelPasses, BindingsReplayWithTheirValuesAndStructuresBecomeBuffers) {
    auto door = makeDoor();
    auto buffer = std::make_shared<PlainBuffer>(32);
    auto scene = std::make_shared<FakeTracedScene>();
    scene->buffers = {std::make_shared<PlainBuffer>(1), std::make_shared<PlainBuffer>(2), std::make_shared<PlainBuffer>(3)};
    auto structure = std::make_shared<FakeRayStructure>();
    structure->standIn = std::make_shared<PlainBuffer>(7);
    orv::TextureDescription size;
    size.width = 16;
    size.height = 16;
    PlainTarget target(size);
    std::weak_ptr<orv::Buffer> bufferSeen = buffer;
    {
        auto scope = door->beginKernelPass({"binds"});
        scope->setPipeline(blur);
        auto bytes = std::make_unique<uint8_t[]>(2);
        bytes[0] = 9;
        bytes[1] = 8;
        scope->setBytes(bytes.get(), 2, 4);
        // Freed before the replay, so the log can show 9,8 only if setBytes took a copy.
        bytes.reset();
        scope->setBytes(nullptr, 0, 5);
        scope->setBuffer(buffer, 1);
        scope->setBufferAt(buffer, 16, 2);
        scope->setTexture(target.readView(), 3);
        scope->setWritableTexture(target, 4);
        scope->setTextureLevel(target, 1, 5);
        scope->setWritableTextureLevel(target, 2, 6);
        // The scene's buffers go to the slots in order: 1 to slot 3, 2 to slot 4 and 3 to slot 5.
        scope->setTracedScene(scene, 3, 4, 5);
        scope->setRayStructure(structure, 9);
        // A foreign scene and the null structures below bind nothing and leave no entry in the
        // log; the second null structure adds no report.
        scope->setTracedScene(std::make_shared<ForeignTracedScene>(), 0, 1, 2);
        scope->setRayStructure(nullptr, 9);
        scope->setRayStructure(nullptr, 9);
    }
    buffer.reset();
    EXPECT_FALSE(bufferSeen.expired()); // held by the recorded pass
    EXPECT_EQ(replayed(), (std::vector<std::string>{
                              "setPipeline(blur)", "setBytes(9,8/2 4)", "setBytes(null/0 5)", "setBuffer(32 1)",
                              "setBufferAt(32 16 2)", "setTexture(16 3)", "setWritableTexture(16 4)",
                              "setTextureLevel(16 1 5)", "setWritableTextureLevel(16 2 6)", "setBuffer(1 3)",
                              "setBuffer(2 4)", "setBuffer(3 5)", "setBuffer(7 9)"}));
    EXPECT_EQ(reporting.reports,
              (std::vector<std::string>{
                  "In the kernel pass 'binds': a traced scene this Vulkan device did not make (or none) was bound to "
                  "a kernel, so the kernel traces none.",
                  "In the kernel pass 'binds': a ray structure this Vulkan device did not make (or none) was bound "
                  "to a kernel, so the kernel reads none."}));
    compute.passes.clear();
    EXPECT_TRUE(bufferSeen.expired());
}

TEST_F(KernelPasses, TheDoorIsOpenAgainOnceTheKernelScopeIsReleased) {
    auto door = makeDoor();
    auto scope = door->beginKernelPass({"k"});
    // The held kernel scope shuts out both kinds of pass, each with its own report; the begin
    // after the release adds none, which leaves two.
    EXPECT_FALSE(door->beginRenderPass({}));
    EXPECT_FALSE(door->beginKernelPass({"k"}));
    scope.reset();
    EXPECT_TRUE(door->beginKernelPass({"k"}));
    EXPECT_EQ(reporting.reports.size(), 2u);
}

} // namespace
