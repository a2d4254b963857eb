/*
 * Checks how the context makes, shares and remembers render passes that read a target in place.
 * `readInPlacePass` takes a key and gives two handles: the pass for exactly that key, and the
 * first pass made with the same shape. The tests vary one part of a key at a time and compare
 * handles, the sizes of the context's two maps and the count of real creations. They also cover
 * asking from several threads and a creation that fails and is tried again.
 */
#include "tests/render/vulkan/pictures/PictureFixture.h"

#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"

#include <thread>
#include <vector>

using namespace orv::vulkan::detail;

namespace {

class ReadInPlacePasses : public mollo::test::PictureFixture {};

// Bit 1 of the mask marks the second target as the one read in place. The other tests copy this
// key and change single fields, so its values are the baseline for what counts as a new pass.
ReadInPlacePassKey twoTargets() {
    ReadInPlacePassKey key;
    key.colorFormats = {VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R8G8B8A8_UNORM};
    key.colorLoads = {0, 0};
    key.colorStores = {0, 0};
    key.inPlaceMask = 0b10;
    key.depthFormat = VK_FORMAT_D32_SFLOAT;
    key.hasDepth = true;
    key.depthLoad = 1;
    key.depthStore = 1;
    return key;
}

TEST_F(ReadInPlacePasses, OneKeyIsMadeOnceAndLoadsShareTheFirstCompatiblePass) {
    const ReadInPlacePassKey first = twoTargets();
    VkRenderPass pass = VK_NULL_HANDLE, compatible = VK_NULL_HANDLE;
    ASSERT_TRUE(context->readInPlacePass(first, pass, compatible));
    EXPECT_NE(pass, VK_NULL_HANDLE);
    EXPECT_EQ(compatible, pass);

    VkRenderPass again = VK_NULL_HANDLE, againCompatible = VK_NULL_HANDLE;
    ASSERT_TRUE(context->readInPlacePass(first, again, againCompatible));
    EXPECT_EQ(again, pass);
    EXPECT_EQ(againCompatible, pass);
    // The second request was answered from the map, without another call to Vulkan.
    EXPECT_EQ(calls.createRenderPass.load(), 1);

    // Vulkan's compatibility rules ignore load and store operations, so a changed load needs a new
    // pass but keeps the compatible one.
    ReadInPlacePassKey cleared = first;
    cleared.colorLoads[0] = 1;
    VkRenderPass other = VK_NULL_HANDLE, otherCompatible = VK_NULL_HANDLE;
    ASSERT_TRUE(context->readInPlacePass(cleared, other, otherCompatible));
    EXPECT_NE(other, pass);
    EXPECT_EQ(otherCompatible, pass);

    ReadInPlacePassKey depthKept = first;
    depthKept.depthLoad = 0;
    depthKept.depthStore = 0;
    ASSERT_TRUE(context->readInPlacePass(depthKept, other, otherCompatible));
    EXPECT_EQ(otherCompatible, pass);

    // Loads and stores left to their defaults are one more choice of the same shape.
    ReadInPlacePassKey defaults = first;
    defaults.colorLoads.clear();
    // One entry for two targets: the lists may be shorter than the list of formats.
    defaults.colorStores = {1};
    ASSERT_TRUE(context->readInPlacePass(defaults, other, otherCompatible));
    EXPECT_EQ(otherCompatible, pass);

    // Another shape is another compatible pass.
    ReadInPlacePassKey reshaped = cleared;
    reshaped.inPlaceMask = 0b11;
    ASSERT_TRUE(context->readInPlacePass(reshaped, other, otherCompatible));
    EXPECT_EQ(otherCompatible, other);
    EXPECT_NE(other, pass);

    // Five different keys were asked for: the first, cleared, depth kept, defaults and reshaped.
    // The first four share one shape and the last has its own, which makes two compatible passes.
    EXPECT_EQ(calls.createRenderPass.load(), 5);
    EXPECT_EQ(context->readInPlacePasses.size(), 5u);
    EXPECT_EQ(context->compatiblePasses.size(), 2u);
    EXPECT_TRUE(refusals().empty());
}

TEST_F(ReadInPlacePasses, ThreadsAskingAtOnceGetOnePass) {
    constexpr int kThreads = 4;
    // Sized beforehand so that each thread writes to its own slots and the vectors never grow
    // while threads run.
    std::vector<VkRenderPass> passes(kThreads), compatibles(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { context->readInPlacePass(twoTargets(), passes[t], compatibles[t]); });
    // Joining first makes the threads' writes visible to the checks below.
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_NE(passes[t], VK_NULL_HANDLE);
        EXPECT_EQ(passes[t], passes[0]);
        EXPECT_EQ(compatibles[t], passes[0]);
    }
    EXPECT_EQ(calls.createRenderPass.load(), 1);
}

TEST_F(ReadInPlacePasses, ThePlansTheGraphicsAccept) {
    // Passes Vulkan must accept as planned: holes in the input list, a resolve of the second target
    // only, stencil without depth, targets past 32.
    std::vector<ReadInPlacePassKey> keys(4);
    keys[0].colorFormats = {VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R8G8B8A8_UNORM};
    // Just the middle of three targets is read in place, which leaves unused places around it in
    // the input list.
    keys[0].inPlaceMask = 0b010;
    keys[1].colorFormats = {VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT};
    keys[1].colorResolves = {false, true};
    keys[1].inPlaceMask = 0b01;
    keys[1].samples = 4;
    keys[1].depthFormat = VK_FORMAT_D32_SFLOAT;
    keys[1].hasDepth = true;
    keys[2].colorFormats = {VK_FORMAT_R16G16B16A16_SFLOAT};
    keys[2].inPlaceMask = 1;
    // The context's own stencil format is used, since which stencil formats are offered differs
    // between graphics.
    keys[2].depthFormat = context->stencilFormat;
    keys[2].hasStencil = true;
    keys[2].stencilLoad = 1;
    keys[2].stencilStore = 0;
    // Eight targets, or fewer where the device allows fewer.
    keys[3].colorFormats.assign(std::min(context->properties.limits.maxColorAttachments, 8u),
                                VK_FORMAT_R8G8B8A8_UNORM);
    keys[3].inPlaceMask = 0x80u;
    for (const ReadInPlacePassKey& key : keys) {
        VkRenderPass pass = VK_NULL_HANDLE, compatible = VK_NULL_HANDLE;
        EXPECT_TRUE(context->readInPlacePass(key, pass, compatible));
        EXPECT_NE(pass, VK_NULL_HANDLE);
        // The four keys differ in shape, so each pass is the first of its kind and its own
        // compatible pass.
        EXPECT_EQ(compatible, pass);
    }
    EXPECT_TRUE(refusals().empty());
}

TEST_F(ReadInPlacePasses, AFailedMakingLeavesNothingAndIsTriedAgain) {
    vk.CreateRenderPass = [](VkDevice, const VkRenderPassCreateInfo*, const VkAllocationCallbacks*, VkRenderPass*) {
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    };
    // A made-up handle that is not null, so that the checks below prove the failed call reset both
    // outputs. It is never handed to Vulkan.
    VkRenderPass pass = reinterpret_cast<VkRenderPass>(uint64_t{1});
    VkRenderPass compatible = pass;
    EXPECT_FALSE(context->readInPlacePass(twoTargets(), pass, compatible));
    EXPECT_EQ(pass, VK_NULL_HANDLE);
    EXPECT_EQ(compatible, VK_NULL_HANDLE);
    // A failure must not be remembered in either map, or the second request would find a null pass
    // instead of trying again.
    EXPECT_TRUE(context->readInPlacePasses.empty());
    EXPECT_TRUE(context->compatiblePasses.empty());
    const auto said = refusals();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("Making the render pass that reads a target in place without local read failed "
                            "(VK_ERROR_OUT_OF_HOST_MEMORY).  ",
                            0),
              0u)
        << said[0];

    // The real entry goes back in place of the counting seam, which is fine here because this test
    // does not read the counter.
    vk.CreateRenderPass = real.CreateRenderPass;
    EXPECT_TRUE(context->readInPlacePass(twoTargets(), pass, compatible));
    EXPECT_NE(pass, VK_NULL_HANDLE);
    EXPECT_EQ(compatible, pass);
}

} // namespace
