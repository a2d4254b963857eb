/*
 * Asks the device for volumes, which are render targets with depth that kernels write, and checks
 * the refusals, the state of a fresh volume and the clean-up after a failure. Descriptions start
 * from one helper that meets the shape rule, and a test then breaks one thing or more. A volume
 * that is made has been cleared by a submission of its own, so failing that submission shows
 * whether the image and its memory are given back. Format checks are steered by changing what
 * Vulkan reports through the `vk` table.
 */
#include "tests/render/vulkan/pictures/PictureFixture.h"

#include "render/PixelFormat.h"
#include "render/RenderTarget.h"
#include "render/vulkan/pictures/PictureAccess.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/frames/Barriers.h"

#include <functional>

using namespace orv::vulkan::detail;
using orv::PixelFormat;
using orv::TextureDescription;

namespace {

class Volumes : public mollo::test::PictureFixture {};

// kernelWrites is set because the shape rule demands it; without it every volume here would be
// refused before its format or levels were looked at.
TextureDescription volume(uint32_t width, uint32_t height, uint32_t depth, PixelFormat format = PixelFormat::RGBA16Float) {
    TextureDescription d;
    d.width = width;
    d.height = height;
    d.depth = depth;
    d.format = format;
    d.kernelWrites = true;
    return d;
}

// One sentence serves every breach of the shape rule. It names only the three sizes, so the cases
// that break something else all expect the same words for 16 by 8 by 4.
std::string shapeRefusal(uint32_t w, uint32_t h, uint32_t d) {
    return "A volume of " + std::to_string(w) + " by " + std::to_string(h) + " by " + std::to_string(d) +
           " was refused: a volume is a stored colour target of one sample and one layer that a kernel writes, at "
           "least one texel each way (Resources.h, TextureDescription::depth).  This is a fault in the program.";
}

TEST_F(Volumes, RefusalsSayWhy) {
    // Takes its description by value, so `base` stays whole for the next case.
    auto with = [](TextureDescription d, const std::function<void(TextureDescription&)>& change) {
        change(d);
        return d;
    };
    const TextureDescription base = volume(16, 8, 4);
    struct Case {
        const char* what;
        TextureDescription desc;
        std::string sentence;
    };
    // Shape comes first, then the length of the chain, then the format's features. The longest
    // side sets the chain: 64, 32, 16, 8, 4, 2, 1 are seven levels, so eight are one too many.
    // Only the last case gets as far as a name, which is why it is "volume 1"; a case before it
    // that was named would shift the number.
    const std::vector<Case> cases = {
        {"depth 0", volume(16, 8, 0), shapeRefusal(16, 8, 0)},
        {"no width", volume(0, 8, 4), shapeRefusal(0, 8, 4)},
        {"no kernel", with(base, [](auto& d) { d.kernelWrites = false; }), shapeRefusal(16, 8, 4)},
        {"two samples", with(base, [](auto& d) { d.samples = 2; }), shapeRefusal(16, 8, 4)},
        {"two layers", with(base, [](auto& d) { d.layers = 2; }), shapeRefusal(16, 8, 4)},
        {"read", with(base, [](auto& d) { d.read = true; }), shapeRefusal(16, 8, 4)},
        // Several faults at once: the shape is judged first and alone.
        {"tiles and too many levels", with(base, [](auto& d) { d.tileOnly = true; d.mipLevels = 40; }),
         shapeRefusal(16, 8, 4)},
        {"depth format", with(base, [](auto& d) { d.format = PixelFormat::Depth32Float; }), shapeRefusal(16, 8, 4)},
        {"compressed", with(base, [](auto& d) { d.format = PixelFormat::ASTC4x4HDR; }), shapeRefusal(16, 8, 4)},
        {"past the table", with(base, [](auto& d) { d.format = PixelFormat{19}; }), shapeRefusal(16, 8, 4)},
        {"too many levels", with(volume(64, 32, 16), [](auto& d) { d.mipLevels = 8; }),
         "A volume of 8 mip levels was refused: its whole chain is 7.  This is a fault in the program."},
        // sRGB pictures cannot be written by kernels on any graphics.
        {"no storage", volume(8, 8, 8, PixelFormat::RGBA8sRGB),
         graphics() + " cannot write a volume in RGBA8sRGB from a kernel (its format's storage features), so it was "
                      "refused.  The effect that needed it cannot run on these graphics as written: RGBA16Float or "
                      "R16Float, which every graphics card we test writes, is the remedy."},
        {"not filtered", with(volume(8, 8, 8, PixelFormat::R32Uint), [](auto& d) { d.mipLevels = 2; }),
         "A volume with mip levels was refused: " + graphics() +
             " cannot filter volume 1, 8 by 8 by 8 R32Uint, 2 levels from one level to the next (its format's blit "
             "and linear-filter features), as the Metal framework's generateMipmaps also needs a format it can "
             "filter; a format these graphics filter (RGBA16Float is filtered by every graphics card Vulkan allows) "
             "is the remedy."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearMessages();
        EXPECT_FALSE(device->createRenderTarget(c.desc));
        // The whole list is compared, so a second sentence for the same refusal fails too.
        EXPECT_EQ(refusals(), std::vector<std::string>{c.sentence});
    }
    EXPECT_EQ(calls.createImage.load(), 0);
}

TEST_F(Volumes, StorageFeaturesAreAllFourNeeded) {
    vk.GetPhysicalDeviceFormatProperties2 = [](VkPhysicalDevice p, VkFormat f, VkFormatProperties2* out) {
        // The real answer is filled in first; clearing the bit before the call would be undone by
        // it.
        real.GetPhysicalDeviceFormatProperties2(p, f, out);
        // Structures in a pNext chain come in no fixed order, so each is recognised by its sType,
        // which VkBaseOutStructure lets one read before the true type is known.
        for (auto* next = static_cast<VkBaseOutStructure*>(out->pNext); next; next = next->pNext)
            if (next->sType == VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3)
                reinterpret_cast<VkFormatProperties3*>(next)->optimalTilingFeatures &=
                    ~VK_FORMAT_FEATURE_2_STORAGE_WRITE_WITHOUT_FORMAT_BIT;
    };
    // RGBA16Float is accepted elsewhere in these tests, so the one cleared bit is what turns it
    // away.
    EXPECT_FALSE(device->createRenderTarget(volume(8, 8, 8)));
    ASSERT_EQ(refusals().size(), 1u);
    EXPECT_NE(refusals()[0].find(" cannot write a volume in RGBA16Float from a kernel"), std::string::npos);
}

TEST_F(Volumes, EveryLevelStartsAtZero) {
    auto desc = volume(64, 32, 16);
    desc.mipLevels = orv::kWholeChain;
    auto made = device->createRenderTarget(desc);
    ASSERT_TRUE(made);
    const Picture& p = *pictureOf(*made);
    // Depth and height run out before the width does: 64 by 32 by 16 reaches 4 by 2 by 1 at level
    // 4 and 1 by 1 by 1 at level 6.
    EXPECT_EQ(p.levels, 7u);
    EXPECT_EQ(p.layers, 1u);
    EXPECT_TRUE(p.levelsMade && p.sampled && p.target);
    EXPECT_EQ(p.name, "volume 1, 64 by 32 by 16 RGBA16Float, 7 levels");
    EXPECT_EQ(calls.lastImageUsage.load(), uint32_t{VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                                    VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT});
    // GENERAL is the layout in which kernels write storage images, so the volume is ready for its
    // first kernel once the clear is done.
    EXPECT_EQ(p.tracking.layout, uint32_t{VK_IMAGE_LAYOUT_GENERAL});
    EXPECT_EQ(p.tracking.writeStages, everyUseStages(context->capabilities));
    // No write access is left over from the clear, while its stages and the memory reads are noted
    // for every stage of use.
    EXPECT_EQ(p.tracking.writeAccess, 0u);
    EXPECT_EQ(p.tracking.readStages, everyUseStages(context->capabilities));
    EXPECT_EQ(p.tracking.readAccess, uint64_t{VK_ACCESS_2_MEMORY_READ_BIT});
    EXPECT_NE(p.levelsView, VK_NULL_HANDLE);
    // The image's memory started as a pattern; the clear ran over every level.
    for (uint32_t level = 0; level < p.levels; ++level) {
        const auto texels = readBack(p, level, 0, 8);
        // An empty read-back would pass the count below, nought being equal to nought, so it is
        // ruled out first.
        ASSERT_FALSE(texels.empty()) << level;
        EXPECT_EQ(std::count(texels.begin(), texels.end(), 0), static_cast<long>(texels.size())) << level;
    }
    // The description is the one asked for, depth and all.
    EXPECT_EQ(made->size().depth, 16u);
    EXPECT_EQ(made->readView().description().depth, 16u);
    EXPECT_EQ(made->targetView().description().depth, 16u);

    // With a single level the name leaves out the level count, and there is no view across levels.
    auto single = device->createRenderTarget(volume(8, 8, 2, PixelFormat::R16Float));
    ASSERT_TRUE(single);
    EXPECT_EQ(pictureOf(*single)->name, "volume 2, 8 by 8 by 2 R16Float");
    EXPECT_EQ(pictureOf(*single)->levelsView, VK_NULL_HANDLE);
    EXPECT_EQ(pictureOf(*single)->levelView(0), VK_NULL_HANDLE); // a volume has no flat level views
    EXPECT_TRUE(refusals().empty());
}

TEST_F(Volumes, ALostDeviceMakesNoneAndSaysNothing) {
    context->lost = true;
    EXPECT_FALSE(device->createRenderTarget(volume(8, 8, 8)));
    context->lost = false;
    EXPECT_TRUE(refusals().empty());
    // A lost device is noticed before an image is asked for.
    EXPECT_EQ(calls.createImage.load(), 0);
}

TEST_F(Volumes, AFailedClearLeavesNothingBehind) {
    // The image is already made when the clear is submitted, so this failure comes at the point
    // where there is something to give back.
    vk.QueueSubmit2 = [](VkQueue, uint32_t, const VkSubmitInfo2*, VkFence) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; };
    EXPECT_FALSE(device->createRenderTarget(volume(8, 8, 8)));
    vk.QueueSubmit2 = real.QueueSubmit2;
    EXPECT_EQ(calls.createImage.load(), 1);
    EXPECT_EQ(calls.destroyImage.load(), 1);
    // Compared with the allocations rather than a fixed number, so the test does not depend on how
    // many allocations a volume takes.
    EXPECT_EQ(calls.freeMemory.load(), calls.allocateMemory.load());
    ASSERT_EQ(refusals().size(), 1u);
    EXPECT_EQ(refusals()[0].rfind("Clearing a volume", 0), 0u) << refusals()[0];
}

} // namespace
