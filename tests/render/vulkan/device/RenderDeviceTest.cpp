#include "tests/render/vulkan/device/DeviceFixture.h"
#include "tests/support/NullRenderDevice.h"

#include "render/DepthState.h"
#include "render/Pipeline.h"
#include "render/PixelFormat.h"
#include "render/FramePasses.h"
#include "render/vulkan/shaders/BuiltinShaders.h"
#include "render/vulkan/context/Capabilities.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/frames/FrameServices.h"
#include "render/vulkan/device/StructureMaker.h"
#include "render/vulkan/device/VulkanDepthState.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

using namespace orv::vulkan::detail;

namespace {

class RenderDevice : public mollo::test::DeviceFixture {};

// The dispatch entries are plain function pointers, so the lambdas put there cannot capture; what
// they log has to live at namespace level.
std::vector<std::string> teardown;

TEST_F(RenderDevice, IsDestroyedInOrder) {
    // A pipeline in the cache that needs the stand-in picture, and something on both free lists,
    // so that every step of the teardown shows.
    for (const char* name : {"pl_half.spv", "pl_arrays.spv"})
        shaders.write(name, mollo::test::readFile(std::string(MOLLO_PIPELINE_FIXTURES) + "/" + name));
    ASSERT_TRUE(device->createPipeline("pl_half", "pl_arrays", orv::PixelFormat::RGBA8Unorm, false, false, false,
                                       false, 1))
        << ::testing::PrintToString(refusals());
    // Making the pipeline above is what brought this picture into being.
    ASSERT_NE(impl->placeholderPicture(), nullptr);
    // Taking a pool and a uniform block and giving them back leaves one of each on the free lists
    // for the teardown to destroy.
    VkDescriptorPool pool = impl->takeDescriptorPool();
    ASSERT_NE(pool, VK_NULL_HANDLE);
    impl->giveDescriptorPool(pool);
    UniformBlock block;
    ASSERT_TRUE(impl->takeUniformMemory(block));
    impl->giveUniformMemory(block);

    // The entries are swapped only now, after all making is done, so the log holds nothing but the
    // teardown.
    teardown.clear();
    // Each swapped entry still calls the real function. Without that the objects would outlive the
    // Vulkan device, and the validation layer would report them.
    vk.DeviceWaitIdle = [](VkDevice d) {
        teardown.push_back("idle");
        return real.DeviceWaitIdle(d);
    };
    vk.DestroyPipeline = [](VkDevice d, VkPipeline p, const VkAllocationCallbacks* a) {
        teardown.push_back("pipeline");
        real.DestroyPipeline(d, p, a);
    };
    vk.DestroyImage = [](VkDevice d, VkImage i, const VkAllocationCallbacks* a) {
        teardown.push_back("placeholder");
        real.DestroyImage(d, i, a);
    };
    vk.DestroyDescriptorPool = [](VkDevice d, VkDescriptorPool p, const VkAllocationCallbacks* a) {
        teardown.push_back("pool");
        real.DestroyDescriptorPool(d, p, a);
    };
    // Sees both the uniform block's buffer and the staging buffer, so "buffer" comes up twice in
    // the list.
    vk.DestroyBuffer = [](VkDevice d, VkBuffer b, const VkAllocationCallbacks* a) {
        teardown.push_back("buffer");
        real.DestroyBuffer(d, b, a);
    };
    vk.DestroyDevice = [](VkDevice d, const VkAllocationCallbacks* a) {
        teardown.push_back("context");
        real.DestroyDevice(d, a);
    };
    // Destroyed here and not left to TearDown, which puts the dispatch table back first and would
    // leave the log empty.
    device.reset();
    // The uniform block's buffer goes with the device; the context waits for the graphics once more
    // on its own way out and frees the staging kept from the placeholder's upload before itself.
    EXPECT_EQ(teardown, (std::vector<std::string>{"idle", "pipeline", "placeholder", "pool", "buffer", "idle", "buffer",
                                                  "context"}));
}

// Runs without the fixture, since making the device is itself under test: failure shows as an
// empty pointer together with a text in error.
TEST(RenderDeviceMaking, NoQualifyingGraphicsGivesNoDevice) {
    ASSERT_TRUE(orv::vulkan::test::loadVulkanForTests());
    orv::vulkan::DeviceOptions options; // the processor-type card is not allowed
    std::string error;
    std::unique_ptr<orv::vulkan::VulkanDevice> device = orv::vulkan::VulkanDevice::create(options, error);
    EXPECT_FALSE(device);
    EXPECT_FALSE(error.empty());
}

TEST_F(RenderDevice, PlainAnswers) {
    EXPECT_EQ(device->limits().largestSide, context->capabilities.maxImageDimension2D);
    EXPECT_GT(device->limits().largestSide, 0u);
    const uint32_t* viewport = context->properties.limits.maxViewportDimensions;
    // Vulkan gives the largest viewport as a width and a height; the device reports the smaller,
    // which holds for both directions.
    EXPECT_EQ(device->limits().largestViewport, std::min(viewport[0], viewport[1]));
    EXPECT_GT(device->limits().largestViewport, 0u);
    EXPECT_FALSE(device->limits().flag0 || device->limits().flag1 || device->limits().flag2);
    EXPECT_EQ(device->name(), context->capabilities.name);
    EXPECT_FALSE(device->name().empty());
    EXPECT_EQ(&device->capabilities(), &context->capabilities);

    EXPECT_FALSE(device->wireframe());
    device->setWireframe(true);
    EXPECT_TRUE(device->wireframe());
    // Frames ask through the FrameSupport base, which has to see the same switch.
    EXPECT_TRUE(static_cast<FrameSupport&>(*impl).wireframe());
    device->setWireframe(false);
    EXPECT_FALSE(device->wireframe());

    EXPECT_FALSE(device->hasFunctionTables());
    EXPECT_TRUE(device->readsVerticesFromBuffers());
    EXPECT_FALSE(device->hasTileShaders());
    EXPECT_FALSE(device->createFunctionTable());
    EXPECT_FALSE(device->hasShaderFunction("zqNone"));

    EXPECT_FALSE(device->lost());
    context->lost = true;
    EXPECT_TRUE(device->lost());
    // Set back at once, because a lost device refuses work.
    context->lost = false;
    // Three different numbers, so that an answer taken from the wrong counter would show.
    context->outOfMemoryCount = 5;
    context->driverFailureCount = 6;
    context->tracedScenesGivenUp = 7;
    EXPECT_EQ(device->outOfMemoryCount(), 5u);
    EXPECT_EQ(device->driverFailureCount(), 6u);
    EXPECT_EQ(device->tracedScenesGivenUp(), 7u);

    const DeviceCore core = coreOf(*device);
    EXPECT_EQ(core.device, context->device);
    EXPECT_EQ(core.queue, context->queue);
    EXPECT_EQ(core.queueFamily, context->queueFamily);
    // The address is compared, not just the presence of a lock: Vulkan wants use of a queue
    // synchronised from outside, which works only if all users share one mutex.
    EXPECT_EQ(core.queueMutex, &context->queueMutex);
    EXPECT_EQ(impl->context(), context);
}

// A device of another back end: every slot answers nothing.
class ForeignDevice : public mollo::test::NullRenderDevice<orv::vulkan::VulkanDevice> {
public:
    std::string_view name() const override { return "elsewhere"; }
    const orv::vulkan::Capabilities& capabilities() const override { return caps; }
    std::unique_ptr<orv::vulkan::Frame> createFrame() override { return {}; }
    bool lost() const override { return false; }
    uint64_t outOfMemoryCount() const override { return 0; }
    uint64_t driverFailureCount() const override { return 0; }
    uint64_t tracedScenesGivenUp() const override { return 0; }
    const orv::vulkan::KeptPipelines& keptPipelines() const override { return kept; }
    const PipelineCacheIdentity& pipelineCacheIdentity() const override { return identity; }
    uint64_t pipelineCacheSize() override { return 0; }
    std::vector<uint8_t> pipelineCacheFile(uint64_t) override { return {}; }
    void setRecipeLabel(std::string) override {}
    std::vector<PipelineRecipe> recipes() override { return {}; }
    uint8_t tryRecipe(const PipelineRecipe&) override { return 2; }
    uint8_t prepareRecipe(const PipelineRecipe&) override { return 2; }
    std::shared_ptr<orv::Texture> createMippedTexture(const orv::TextureDescription&, const void*, uint64_t,
                                                      uint32_t) override {
        return {};
    }
    std::shared_ptr<orv::RenderTarget> createMippedTarget(const orv::TextureDescription&, uint32_t) override {
        return {};
    }
    void attachCompute(orv::vulkan::ComputeDevice*) override {}
    orv::vulkan::ComputeDevice* computeDevice() const override { return nullptr; }
    void attachStructures(orv::vulkan::StructureMaker*) override {}
    orv::vulkan::StructureMaker* structureMaker() const override { return nullptr; }

    // Kept as members because the functions above return references to them.
    orv::vulkan::Capabilities caps;
    orv::vulkan::KeptPipelines kept;
    PipelineCacheIdentity identity;
};

TEST(RenderDeviceCore, ADeviceOfAnotherBackEndHasNone) {
    ForeignDevice foreign;
    // coreOf accepts any VulkanDevice and answers one of another back end with empty handles and
    // null pointers, so a caller has to check the context before using it.
    const DeviceCore core = coreOf(foreign);
    EXPECT_EQ(core.device, VK_NULL_HANDLE);
    EXPECT_EQ(core.queue, VK_NULL_HANDLE);
    EXPECT_EQ(core.queueFamily, 0u);
    EXPECT_EQ(core.queueMutex, nullptr);
    EXPECT_EQ(core.context, nullptr);
}

TEST(RenderDeviceCore, ADeviceOfAnotherBackEndTakesNoBuiltInShader) {
    ForeignDevice foreign;
    // The device is judged before the words, which would be refused too.
    std::string error = "before";
    // The error starts out with other text, so the match below proves that it was replaced.
    EXPECT_FALSE(orv::vulkan::addBuiltinShader(foreign, "orvPresentVertex", {}, error));
    EXPECT_EQ(error, "the device was not made by this Vulkan backend");
}

TEST_F(RenderDevice, ADoorIsMadeOnlyOverADeviceOfThisBackEnd) {
    auto frame = device->createFrame();
    ASSERT_TRUE(frame);
    std::vector<orv::RenderTarget*> reads;
    ForeignDevice foreign;
    // Both calls share the frame and the list of reads; only the device differs, so the refusal is
    // down to the device.
    EXPECT_FALSE(orv::vulkan::detail::makeFramePasses(foreign, *frame, nullptr, &reads));
    EXPECT_TRUE(orv::vulkan::detail::makeFramePasses(*device, *frame, nullptr, &reads));
}

// Makes nothing; for the capability questions it only matters whether a maker is attached.
class NoStructures : public orv::vulkan::StructureMaker {
public:
    std::shared_ptr<orv::RayStructure> make(std::span<const float>, std::span<const uint32_t>) override { return {}; }
    std::shared_ptr<orv::TracedScene> makeTracedScene(uint64_t) override { return {}; }
};

// Ray queries need both the capability and an attached maker, so either one alone answers false.
// Clip distances need the feature in use and a vendor other than 0x5143: the last case has it in
// use and still answers false. Stencil export and alpha to one are passed on as they stand.
TEST_F(RenderDevice, CapabilityQuestions) {
    // A reference into the live context, so each change below is what the device reads next.
    orv::vulkan::Capabilities& caps = context->capabilities;
    NoStructures maker;
    struct Case {
        const char* name;
        bool rayQuery, attached, clipInUse;
        uint32_t vendor;
        bool stencilExport, alphaToOne;
        bool expectRay, expectClip;
    };
    const Case cases[] = {
        {"ray queries without a maker", true, false, true, 0x10de, false, false, false, true},
        {"ray queries with a maker", true, true, true, 0x10de, true, true, true, true},
        {"a maker without ray queries", false, true, false, 0x10de, false, false, false, false},
        {"clip distances on vendor 0x5143", false, false, true, 0x5143, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        caps.rayQuery = c.rayQuery;
        caps.shaderClipDistance.inUse = c.clipInUse;
        caps.vendorID = c.vendor;
        caps.stencilExport.inUse = c.stencilExport;
        caps.alphaToOne = c.alphaToOne;
        device->attachStructures(c.attached ? &maker : nullptr);
        EXPECT_EQ(device->hasRayQuery(), c.expectRay);
        EXPECT_EQ(device->hasClipDistance(), c.expectClip);
        EXPECT_EQ(device->hasStencilExport(), c.stencilExport);
        EXPECT_EQ(device->hasAlphaToOne(), c.alphaToOne);
    }
    // The maker is a local of this test and must be detached before it goes out of scope.
    device->attachStructures(nullptr);
    caps.rayQuery = false;

    VkFormatProperties properties{};
    // Asks the driver directly and compares, so the test holds whether or not the card can filter
    // this format.
    real.GetPhysicalDeviceFormatProperties(context->physicalDevice, VK_FORMAT_R32G32B32A32_SFLOAT, &properties);
    EXPECT_EQ(device->filtersRgba32Float(),
              (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0);
}

TEST_F(RenderDevice, DepthStatesThroughTheDevice) {
    // The device hands out the general DepthState, while the fields checked here belong to
    // VulkanDepthState.
    auto depthOf = [](const std::shared_ptr<orv::DepthState>& s) {
        auto state = std::dynamic_pointer_cast<VulkanDepthState>(s);
        EXPECT_TRUE(state);
        return state;
    };
    // The same input of 9 ends up differently by route: as 3 in a depth test state, as 7 in a
    // described one.
    EXPECT_EQ(depthOf(device->createDepthTestState(static_cast<orv::CompareFunction>(9), true))->depthCompare, 3u);
    orv::DepthStencilDescription d;
    d.depthCompare = static_cast<orv::CompareFunction>(9);
    d.stencilPass = 8;
    const auto described = depthOf(device->createDepthStencilState(d));
    EXPECT_EQ(described->depthCompare, 7u);
    // The 8 put into the description does not survive; the state holds 0 instead.
    EXPECT_EQ(described->stencilPass, 0u);
    EXPECT_TRUE(described->describedStencil);
    // With both switches off, the applied state compares with 7 and writes no depth.
    const AppliedDepthState none = depthOf(device->createDepthState(false, false))->applied(true, false);
    EXPECT_EQ(none.depthCompare, 7u);
    EXPECT_FALSE(none.depthWrite);
    EXPECT_EQ(depthOf(device->createStencilState(orv::StencilMode::Outside))->stencilMode, 2u);
}

// An empty function and lost graphics both answer false, and the counter shows that the work
// handed over was not run.
TEST_F(RenderDevice, PassesNowRefuseWithoutWorkOrGraphics) {
    int ran = 0;
    EXPECT_FALSE(device->runPassesNow({}));
    context->lost = true;
    EXPECT_FALSE(device->runPassesNow([&](orv::FramePasses&) { ++ran; }));
    // Set back so that the teardown meets a device that is not marked as lost.
    context->lost = false;
    EXPECT_EQ(ran, 0);
}

std::vector<VkDescriptorPool> poolsReset;

TEST_F(RenderDevice, DescriptorPoolsAreReusedLastInFirstOut) {
    VkDescriptorPool first = impl->takeDescriptorPool();
    VkDescriptorPool second = impl->takeDescriptorPool();
    ASSERT_NE(first, VK_NULL_HANDLE);
    ASSERT_NE(second, VK_NULL_HANDLE);
    EXPECT_NE(first, second);
    poolsReset.clear();
    vk.ResetDescriptorPool = [](VkDevice d, VkDescriptorPool p, VkDescriptorPoolResetFlags f) {
        poolsReset.push_back(p);
        return real.ResetDescriptorPool(d, p, f);
    };
    // Given back in the order first, second, the pools come out as second, first: the free list
    // works as a stack. The null handle joins neither the list nor the log of resets.
    impl->giveDescriptorPool(first);
    impl->giveDescriptorPool(second);
    impl->giveDescriptorPool(VK_NULL_HANDLE); // ignored
    // A pool is reset as it is given back, so the next taker finds it empty.
    EXPECT_EQ(poolsReset, (std::vector<VkDescriptorPool>{first, second}));
    EXPECT_EQ(impl->takeDescriptorPool(), second);
    EXPECT_EQ(impl->takeDescriptorPool(), first);
    impl->giveDescriptorPool(first);
    EXPECT_EQ(impl->takeDescriptorPool(), first);
    // Both pools go back at the end, so that they are on the free list when the device is
    // destroyed.
    impl->giveDescriptorPool(first);
    impl->giveDescriptorPool(second);
}

uint32_t poolTypes = 0;

// Swaps pool creation for a function that notes the request and fails, which shows what would be
// asked for without making a pool.
TEST_F(RenderDevice, PoolsCarryStructuresOnlyWithRayQueries) {
    vk.CreateDescriptorPool = [](VkDevice, const VkDescriptorPoolCreateInfo* info, const VkAllocationCallbacks*,
                                 VkDescriptorPool*) {
        poolTypes = info->poolSizeCount;
        EXPECT_EQ(info->maxSets, 1024u);
        // Without flags, single sets cannot be freed; their memory comes back only when the whole
        // pool is reset.
        EXPECT_EQ(info->flags, 0u);
        // The failure also keeps the free list empty, so the second round has to ask for a new
        // pool as well.
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    };
    for (bool rayQuery : {false, true}) {
        clearMessages();
        context->capabilities.rayQuery = rayQuery;
        EXPECT_EQ(impl->takeDescriptorPool(), VK_NULL_HANDLE);
        // One pool size more with ray queries, for the structures. The capability is read when a
        // pool is made, so changing it between the rounds takes effect.
        EXPECT_EQ(poolTypes, rayQuery ? 5u : 4u);
        ASSERT_EQ(refusals().size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this tests how the
        // message begins and leaves the rest open.
        EXPECT_EQ(refusals()[0].rfind("Making a descriptor pool failed (VK_ERROR_OUT_OF_DEVICE_MEMORY).  ", 0), 0u);
    }
    context->capabilities.rayQuery = false;
}

TEST_F(RenderDevice, UniformBlocksAreReusedLastInFirstOut) {
    UniformBlock a, b;
    ASSERT_TRUE(impl->takeUniformMemory(a));
    ASSERT_TRUE(impl->takeUniformMemory(b));
    EXPECT_EQ(a.allocation.block.size, UniformBlock::kBytes);
    EXPECT_NE(a.allocation.block.mapped, nullptr);
    EXPECT_NE(a.allocation.buffer, b.allocation.buffer);
    // Marks both blocks as partly filled, so the zeros checked below prove that a reused block
    // starts empty.
    a.used = 100;
    b.used = 200;
    impl->giveUniformMemory(a);
    impl->giveUniformMemory(b);
    UniformBlock again;
    // b was given back last and comes out first, then a; the buffers tell which is which.
    ASSERT_TRUE(impl->takeUniformMemory(again));
    EXPECT_EQ(again.allocation.buffer, b.allocation.buffer);
    EXPECT_EQ(again.used, 0u);
    ASSERT_TRUE(impl->takeUniformMemory(again));
    EXPECT_EQ(again.allocation.buffer, a.allocation.buffer);
    EXPECT_EQ(again.used, 0u);
    // The two blocks just taken through again are the memory that a and b still describe, so each
    // goes back once.
    impl->giveUniformMemory(a);
    impl->giveUniformMemory(b);
}

std::atomic<int> formatQueries{0};

// Four questions about two formats make two driver queries. The answer no is remembered as well,
// as the second pair shows.
TEST_F(RenderDevice, CompareSamplingIsAskedOncePerFormat) {
    vk.GetPhysicalDeviceFormatProperties2 = [](VkPhysicalDevice p, VkFormat f, VkFormatProperties2* out) {
        ++formatQueries;
        real.GetPhysicalDeviceFormatProperties2(p, f, out);
    };
    formatQueries = 0;
    const bool d32 = impl->canCompareSample(VK_FORMAT_D32_SFLOAT);
    EXPECT_EQ(impl->canCompareSample(VK_FORMAT_D32_SFLOAT), d32);
    EXPECT_EQ(formatQueries.load(), 1);
    EXPECT_FALSE(impl->canCompareSample(VK_FORMAT_R8G8B8A8_UNORM));
    EXPECT_FALSE(impl->canCompareSample(VK_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(formatQueries.load(), 2);
    EXPECT_EQ(impl->placeholderPicture(), nullptr);
}

} // namespace
