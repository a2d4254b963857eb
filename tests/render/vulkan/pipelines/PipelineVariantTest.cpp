// Variants per primitive kind, fill mode and render pass, what each variant asks of the driver,
// and the guarded, counted driver call, with vkCreateGraphicsPipelines replaced through the
// dispatch table.

#include "render/ProcessFlags.h"
#include "render/vulkan/driver/DriverCallWatch.h"
#include "render/vulkan/driver/GuardedCall.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "tests/render/vulkan/support/PipelineTestDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstring>

using namespace orv::vulkan;
using namespace orv::vulkan::detail;
using orv::vulkan::test::PipelineTestDevice;
using orv::vulkan::test::ScopedCommand;

namespace {

// Forward hands the call to the real driver, Fail returns an error, Crash writes through a null
// pointer, and Inspect copies parts of the create-info into the seam and then returns an error, so
// no pipeline comes of it.
enum class DriverMode { Forward, Fail, Crash, Inspect };

// What the replaced call saw; one test at a time.
struct DriverSeam {
    DriverMode mode = DriverMode::Forward;
    std::atomic<int> calls{0};
    // Saved by SetUp before the table entry is replaced; Forward calls through it.
    PFN_vkCreateGraphicsPipelines original = nullptr;
    // Both counters are sampled during the call, because they are back at 0 by the time the
    // variant is returned.
    int32_t makingsSeen = 0;
    int32_t blockingSeen = 0;
    // Inspect: the parts of the create-info the tests look at.
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_MAX_ENUM;
    uint32_t patchControlPoints = 0;
    VkPolygonMode polygonMode = VK_POLYGON_MODE_MAX_ENUM;
    std::vector<uint32_t> writeMasks;
    // The three format fields are refreshed only when the create-info has a pNext chain. After a
    // call with a classic pass they still hold what an earlier call left.
    std::vector<VkFormat> colorFormats;
    VkFormat depthFormat = VK_FORMAT_MAX_ENUM;
    VkFormat stencilFormat = VK_FORMAT_MAX_ENUM;
    std::vector<std::pair<uint32_t, uint32_t>> constants; // id, data
    uint32_t stageCount = 0;
    bool renderingInfo = false;
    // True when anything is chained behind the rendering info; the type of that structure is not
    // looked at.
    bool inputIndices = false;
    VkRenderPass renderPass = VK_NULL_HANDLE;
};

// Global because the replacement is a plain function with Vulkan's signature and has no object of
// its own. SetUp resets only the mode, the count and the original, so the other fields carry over
// between tests.
DriverSeam seam;

VKAPI_ATTR VkResult VKAPI_CALL replacedCreate(VkDevice device, VkPipelineCache cache, uint32_t count,
                                              const VkGraphicsPipelineCreateInfo* infos,
                                              const VkAllocationCallbacks* allocator, VkPipeline* pipelines) {
    // Counted before the mode is looked at, so calls that fail or crash count too.
    ++seam.calls;
    seam.makingsSeen = orv::pipelineMakings.load();
    seam.blockingSeen = orv::blockingWork.load();
    switch (seam.mode) {
    case DriverMode::Forward:
        return seam.original(device, cache, count, infos, allocator, pipelines);
    case DriverMode::Fail:
        return VK_ERROR_INITIALIZATION_FAILED;
    case DriverMode::Crash:
        *static_cast<volatile int*>(nullptr) = 1; // a shader compiler that falls over
        return VK_SUCCESS;
    case DriverMode::Inspect:
        break;
    }
    // Only the first create-info is read, so Inspect expects pipelines to be asked for one at a
    // time.
    const VkGraphicsPipelineCreateInfo& info = infos[0];
    seam.stageCount = info.stageCount;
    seam.topology = info.pInputAssemblyState->topology;
    // A create-info without tessellation state is recorded as 0 control points.
    seam.patchControlPoints = info.pTessellationState ? info.pTessellationState->patchControlPoints : 0;
    seam.polygonMode = info.pRasterizationState->polygonMode;
    seam.writeMasks.clear();
    for (uint32_t i = 0; i < info.pColorBlendState->attachmentCount; ++i)
        seam.writeMasks.push_back(info.pColorBlendState->pAttachments[i].colorWriteMask);
    seam.constants.clear();
    // Constants are taken from the first stage only. No specialization info leaves the list empty,
    // which is what a description without constants is checked for.
    if (const VkSpecializationInfo* s = info.pStages[0].pSpecializationInfo)
        for (uint32_t i = 0; i < s->mapEntryCount; ++i) {
            uint32_t data = 0;
            // The data is an untyped block with an offset for each entry, so it is copied out byte
            // by byte rather than read through a cast pointer. Each constant is taken to be 4
            // bytes wide.
            std::memcpy(&data, static_cast<const uint8_t*>(s->pData) + s->pMapEntries[i].offset, 4);
            seam.constants.emplace_back(s->pMapEntries[i].constantID, data);
        }
    seam.renderPass = info.renderPass;
    seam.renderingInfo = false;
    seam.inputIndices = false;
    // The head of the chain is read as the rendering info, so that structure has to stay first if
    // more is chained. With a classic pass the chain is expected to be empty, and the two flags
    // stay false as reset above.
    if (auto* rendering = static_cast<const VkPipelineRenderingCreateInfo*>(info.pNext)) {
        seam.renderingInfo = rendering->sType == VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
        seam.colorFormats.assign(rendering->pColorAttachmentFormats,
                                 rendering->pColorAttachmentFormats + rendering->colorAttachmentCount);
        seam.depthFormat = rendering->depthAttachmentFormat;
        seam.stencilFormat = rendering->stencilAttachmentFormat;
        seam.inputIndices = rendering->pNext != nullptr;
    }
    // An error rather than success, since no handle was written that the caller could keep or
    // destroy.
    return VK_ERROR_INITIALIZATION_FAILED;
}

// Gives each test a real pipeline and a driver entry that can be told how to behave. Members are
// destroyed in reverse order, so the pipeline goes before the device it was made on.
class PipelineVariants : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.ok());
        // Made while the real entry is still in place, so the first variant comes from the driver
        // and is not in the count.
        pipeline = t.device->createPipeline("pl_half", "pl_solid", orv::PixelFormat::RGBA8Unorm, false, false, false,
                                            false, 1);
        ASSERT_TRUE(pipeline);
        seam.mode = DriverMode::Forward;
        seam.calls = 0;
        // Has to be read before the swap below; read after it, Forward would call itself without
        // end.
        seam.original = vk.CreateGraphicsPipelines;
        replaced = std::make_unique<ScopedCommand<PFN_vkCreateGraphicsPipelines>>(vk.CreateGraphicsPipelines,
                                                                                 replacedCreate);
    }
    // Puts the real entry back. A test that has done so already leaves an empty pointer here, and
    // resetting that does nothing.
    void TearDown() override { replaced.reset(); }

    VulkanPipeline& made() { return static_cast<VulkanPipeline&>(*pipeline); }

    PipelineTestDevice t;
    std::shared_ptr<orv::Pipeline> pipeline;
    std::unique_ptr<ScopedCommand<PFN_vkCreateGraphicsPipelines>> replaced;
};

// Makes a render pass with one single-sampled colour target, in the format the fixture's pipeline
// was asked for. The caller destroys it, after the pipelines made for it. If the making fails, the
// test records it and the returned handle is null.
VkRenderPass plainPass(VulkanContext& context) {
    VkAttachmentDescription attachment{};
    attachment.format = VK_FORMAT_R8G8B8A8_UNORM;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // The same layout before and after, so the pass itself asks for no layout change.
    attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &reference;
    VkRenderPassCreateInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    info.attachmentCount = 1;
    info.pAttachments = &attachment;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    VkRenderPass pass = VK_NULL_HANDLE;
    EXPECT_EQ(vk.CreateRenderPass(context.device, &info, nullptr, &pass), VK_SUCCESS);
    return pass;
}

} // namespace

// Kind, fill mode and pass together pick a variant. Changing one of them costs one driver call,
// and asking again gives the same handle: the count goes from 0 to 1 for fill mode 1, to 2 for
// kind 1 and to 3 for the pass, with the repeats adding nothing.
TEST_F(PipelineVariants, EachVariantIsMadeOnceAndKept) {
    // The first variant came with the making.
    const VkPipeline first = made().variant(0, 0, VK_NULL_HANDLE);
    ASSERT_NE(first, VK_NULL_HANDLE);
    EXPECT_EQ(seam.calls.load(), 0);

    const VkPipeline lines = made().variant(0, 1, VK_NULL_HANDLE);
    ASSERT_NE(lines, VK_NULL_HANDLE);
    EXPECT_NE(lines, first);
    EXPECT_EQ(made().variant(0, 1, VK_NULL_HANDLE), lines);
    EXPECT_EQ(seam.calls.load(), 1);

    const VkPipeline lineList = made().variant(1, 0, VK_NULL_HANDLE);
    ASSERT_NE(lineList, VK_NULL_HANDLE);
    EXPECT_NE(lineList, first);
    EXPECT_EQ(seam.calls.load(), 2);

    const VkRenderPass pass = plainPass(t.context());
    const VkPipeline classic = made().variant(0, 0, pass);
    ASSERT_NE(classic, VK_NULL_HANDLE);
    EXPECT_NE(classic, first);
    EXPECT_EQ(made().variant(0, 0, pass), classic);
    EXPECT_EQ(seam.calls.load(), 3);
    replaced.reset();
    pipeline.reset(); // its variants go before the pass
    vk.DestroyRenderPass(t.context().device, pass, nullptr);
    EXPECT_EQ(t.capture.validationErrors(), 0u);
}

// A failure is kept like a success: two requests for kind 3 with fill mode 0 give null both times,
// but cost one driver call, one counted failure and one message.
TEST_F(PipelineVariants, AFailedVariantIsNotAskedOfTheDriverAgain) {
    seam.mode = DriverMode::Fail;
    const uint64_t failures = t.device->driverFailureCount();
    EXPECT_EQ(made().variant(3, 0, VK_NULL_HANDLE), VK_NULL_HANDLE);
    EXPECT_EQ(made().variant(3, 0, VK_NULL_HANDLE), VK_NULL_HANDLE);
    EXPECT_EQ(seam.calls.load(), 1);
    EXPECT_EQ(t.device->driverFailureCount(), failures + 1);
    const std::vector<std::string> texts = t.capture.engineTexts(2);
    ASSERT_EQ(texts.size(), 1u);
    // rfind with position 0 can match only at the start, so this checks the beginning of the text
    // and leaves the advice after it open.
    EXPECT_EQ(texts[0].rfind("Making the render pipeline 'pl_half/pl_solid' failed (VK_ERROR_INITIALIZATION_FAILED).  ",
                             0),
              0u)
        << texts[0];
    // Other variants are still asked for.
    seam.mode = DriverMode::Forward;
    // Same kind, other fill mode: the failure was kept for that one variant, not for the whole
    // pipeline.
    EXPECT_NE(made().variant(3, 1, VK_NULL_HANDLE), VK_NULL_HANDLE);
}

// The fault raised in the replaced call must end as an ordinary failure: a null variant, one more
// on the failure count and one message. 0xC0000005 is the Windows code for an access violation.
// The result named in the message stands in for one the driver never returned.
TEST_F(PipelineVariants, ACrashInsideTheDriverCostsOneVariant) {
    seam.mode = DriverMode::Crash;
    const uint64_t failures = t.device->driverFailureCount();
    EXPECT_EQ(made().variant(1, 0, VK_NULL_HANDLE), VK_NULL_HANDLE);
    EXPECT_EQ(t.device->driverFailureCount(), failures + 1);
    // The counter must come down on the crash path too, or the program would look busy making
    // pipelines from then on.
    EXPECT_EQ(orv::pipelineMakings.load(), 0);
    const std::vector<std::string> texts = t.capture.engineTexts(2);
    ASSERT_EQ(texts.size(), 1u);
    const std::string expected = std::string("Making the render pipeline 'pl_half/pl_solid' (the graphics driver's "
                                             "shader compiler failed inside it, exception 0xC0000005, and the program "
                                             "went on without it) failed (VK_ERROR_INITIALIZATION_FAILED).  ") +
                                 vkResultAdvice(VK_ERROR_INITIALIZATION_FAILED);
    EXPECT_EQ(texts[0], expected);

    // A request whose first variant crashes gives no pipeline; once the driver behaves, the same
    // request is made.
    t.capture.clear();
    // One flag differs from the fixture's request, so the pipeline made in SetUp cannot answer it
    // and its first variant has to go to the driver.
    EXPECT_FALSE(t.device->createPipeline("pl_half", "pl_solid", orv::PixelFormat::RGBA8Unorm, false, true, false,
                                          false, 1));
    EXPECT_EQ(t.capture.engineTexts(2).size(), 1u);
    seam.mode = DriverMode::Forward;
    // Unlike a failed variant of a pipeline that exists, a failed request leaves nothing behind
    // that would block the next one.
    EXPECT_TRUE(t.device->createPipeline("pl_half", "pl_solid", orv::PixelFormat::RGBA8Unorm, false, true, false,
                                         false, 1));
}

// The driver call raises pipelineMakings each time, but blockingWork only while presenting is set.
// Both requests name variants not made before; a kept one would not reach the driver, and the seam
// would show old values.
TEST_F(PipelineVariants, BusyCountersAreUpWhileTheDriverCompiles) {
    presenting = true;
    EXPECT_NE(made().variant(1, 1, VK_NULL_HANDLE), VK_NULL_HANDLE);
    presenting = false;
    EXPECT_EQ(seam.makingsSeen, 1);
    EXPECT_EQ(seam.blockingSeen, 1);
    EXPECT_EQ(orv::pipelineMakings.load(), 0);
    EXPECT_EQ(orv::blockingWork.load(), 0);

    EXPECT_NE(made().variant(3, 1, VK_NULL_HANDLE), VK_NULL_HANDLE);
    EXPECT_EQ(seam.makingsSeen, 1);
    EXPECT_EQ(seam.blockingSeen, 0);
}

// With the watch already at state 1, the request gives up before the driver is called and moves
// the state to 2. That is not a driver failure, so no message is written.
TEST_F(PipelineVariants, WorkSetAsideIsNotHandedToTheDriver) {
    DriverCallWatch watch;
    watch.state = 1;
    currentWatch = &watch;
    EXPECT_EQ(made().variant(1, 0, VK_NULL_HANDLE), VK_NULL_HANDLE);
    // Cleared before the watch leaves scope, since the pointer refers to a local.
    currentWatch = nullptr;
    EXPECT_EQ(watch.state.load(), 2);
    EXPECT_EQ(seam.calls.load(), 0);
    EXPECT_TRUE(t.capture.engineTexts(2).empty());
}

// Each case changes a description with one RGBA8Unorm target, asks for a variant and checks what
// the driver was handed. The variant itself is null, because Inspect returns an error.
TEST_F(PipelineVariants, TheCreateInfoFollowsTheDescription) {
    seam.mode = DriverMode::Inspect;
    VulkanContext& context = t.context();
    struct Case {
        const char* what;
        std::function<void(orv::PipelineDescription&)> change;
        uint8_t primitiveKind;
        uint8_t fillMode;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a strip of lines, one target", [](auto&) {}, 3, 1,
         [] {
             // Kind 3 is a triangle strip and fill mode 1 draws lines. With no mask given the
             // target writes all four channels, 15.
             EXPECT_EQ(seam.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP);
             EXPECT_EQ(seam.polygonMode, VK_POLYGON_MODE_LINE);
             EXPECT_EQ(seam.writeMasks, std::vector<uint32_t>{15});
             EXPECT_EQ(seam.stencilFormat, VK_FORMAT_UNDEFINED);
             EXPECT_EQ(seam.depthFormat, VK_FORMAT_UNDEFINED);
             EXPECT_TRUE(seam.renderingInfo);
             EXPECT_FALSE(seam.inputIndices);
             EXPECT_TRUE(seam.constants.empty());
         }},
        {"an unknown kind fills a triangle list", [](auto&) {}, 9, 2,
         [] {
             // Kind 9 and fill mode 2 have no meaning of their own and fall back to a filled
             // triangle list.
             EXPECT_EQ(seam.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
             EXPECT_EQ(seam.polygonMode, VK_POLYGON_MODE_FILL);
         }},
        {"two targets, one mask",
         [](auto& d) {
             d.colorFormats = {orv::PixelFormat::RGBA8Unorm, orv::PixelFormat::R16Float};
             d.writeMasks = {3};
         },
         0, 0,
         [] {
             // The one mask goes to the first target; the second has none and gets 15.
             EXPECT_EQ(seam.writeMasks, (std::vector<uint32_t>{3, 15}));
             EXPECT_EQ(seam.colorFormats, (std::vector<VkFormat>{VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R16_SFLOAT}));
         }},
        {"stencil alone", [](auto& d) { d.hasStencil = true; d.depthFormat = orv::PixelFormat::Depth32FloatStencil8; },
         0, 0,
         [&] {
             // With stencil and no depth, the format comes from the context and not from the
             // description's depth format, which names a combined one here.
             EXPECT_EQ(seam.stencilFormat, context.stencilFormat);
             EXPECT_EQ(seam.depthFormat, VK_FORMAT_UNDEFINED);
         }},
        {"depth and stencil in one",
         [](auto& d) {
             d.hasDepth = true;
             d.hasStencil = true;
             d.depthFormat = orv::PixelFormat::Depth32FloatStencil8;
         },
         0, 0,
         [] {
             EXPECT_EQ(seam.stencilFormat, VK_FORMAT_D32_SFLOAT_S8_UINT);
             EXPECT_EQ(seam.depthFormat, VK_FORMAT_D32_SFLOAT_S8_UINT);
         }},
        {"constants", [](auto& d) { d.constants = {{4, false, 7}, {9, true, 0xDEADBEEF}, {2, false, 0}}; }, 0, 0,
         [] {
             // The second field of a constant says whether the value is passed as it is. If not,
             // it becomes a truth value: 7 arrives as 1 and 0 as 0, while 0xDEADBEEF keeps its
             // bits.
             EXPECT_EQ(seam.constants, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 1}, {9, 0xDEADBEEF}, {2, 0}}));
         }},
        {"tessellated, after a constant",
         [](auto& d) {
             d.tessellated = true;
             d.tessellationCeiling = 48;
             d.constants = {{1, true, 5}};
         },
         1, 0,
         [] {
             // Tessellation overrides the primitive kind: kind 1 was asked for, and patches of one
             // control point come out.
             EXPECT_EQ(seam.topology, VK_PRIMITIVE_TOPOLOGY_PATCH_LIST);
             EXPECT_EQ(seam.patchControlPoints, 1u);
             EXPECT_EQ(seam.stageCount, 3u); // vertex, control, evaluation; no fragment module here
             // The ceiling is added after the description's own constants, under id 65536 and as a
             // float: 48 arrives as the bits 0x42400000.
             EXPECT_EQ(seam.constants,
                       (std::vector<std::pair<uint32_t, uint32_t>>{{1, 5}, {65536, std::bit_cast<uint32_t>(48.0f)}}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A pipeline with no Vulkan objects of its own: the driver never sees it.
        VulkanPipeline probe(&context, "probe/");
        // The probe is new for each case, so a failure kept from an earlier case cannot stop the
        // call that is to be inspected.
        probe.description.colorFormats = {orv::PixelFormat::RGBA8Unorm};
        c.change(probe.description);
        EXPECT_EQ(probe.variant(c.primitiveKind, c.fillMode, VK_NULL_HANDLE), VK_NULL_HANDLE);
        c.check();
    }

    // A target read in place maps colour target i to input index i; a classic pass replaces the
    // rendering info.
    VulkanPipeline probe(&context, "probe/");
    probe.description.colorFormats = {orv::PixelFormat::RGBA8Unorm};
    probe.readInPlaceTargets = 1;
    probe.variant(0, 0, VK_NULL_HANDLE);
    EXPECT_TRUE(seam.inputIndices);
    const VkRenderPass pass = plainPass(context);
    // The pass makes this another variant than the one that failed just before, so the driver is
    // asked again.
    probe.variant(0, 0, pass);
    EXPECT_FALSE(seam.renderingInfo);
    EXPECT_EQ(seam.renderPass, pass);
    // The probe outlives the pass, which does no harm here: no pipeline was made from it.
    vk.DestroyRenderPass(context.device, pass, nullptr);
}

TEST(GuardedCall, DriverFailureText) {
    // No exception gives no text, and the other text starts with a space, so either can be put
    // straight after the pipeline's name in a message.
    EXPECT_EQ(driverFailureText(0), "");
    EXPECT_EQ(driverFailureText(0xC0000005),
              " (the graphics driver's shader compiler failed inside it, exception 0xC0000005, and the program went "
              "on without it)");
    EXPECT_FALSE(compileWithoutOptimisation(""));
    EXPECT_FALSE(compileWithoutOptimisation("pl_solid"));
}
