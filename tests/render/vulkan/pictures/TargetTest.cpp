/*
 * Exercises the making of render targets through the fixture's device: which descriptions are
 * refused and in what words, how pictures are numbered, which Vulkan usage they get and how long
 * they live. Results are read from the returned target, from the picture behind it, from the call
 * counters and from the list of refusals. Some tests put their own functions into the vk dispatch
 * table, or change the context's limits or formats, to imitate other graphics; the replaced
 * functions pass calls on to real. Numbers run on through a test, so the order of the makings is
 * part of what is checked.
 */
#include "tests/render/vulkan/pictures/PictureFixture.h"

#include "render/PixelFormat.h"
#include "render/RenderTarget.h"
#include "render/Texture.h"
#include "render/vulkan/device/ComputeDevice.h"
#include "render/vulkan/pictures/PictureAccess.h"
#include "render/vulkan/pictures/PictureOwner.h"
#include "render/vulkan/pictures/VulkanReadView.h"
#include "render/vulkan/driver/VulkanDispatch.h"

#include <functional>
#include <optional>
#include <set>
#include <thread>

using namespace orv::vulkan::detail;
using orv::PixelFormat;
using orv::TextureDescription;

namespace {

// Expected sentences name the graphics the tests run on, which differ between machines, so they
// are written with a placeholder that is filled in at run time.
class Targets : public mollo::test::PictureFixture {
protected:
    // Replaces every "{G}" by the graphics' name.
    std::string worded(std::string text) const {
        // The search starts again from the front after each replacement, so the name put in must
        // not itself contain the placeholder, or the loop would not end.
        for (size_t at; (at = text.find("{G}")) != std::string::npos;)
            text.replace(at, 3, graphics());
        return text;
    }
};

// Sets only size and format; layers, samples, levels and the rest keep the description's defaults,
// and tests change them afterwards.
TextureDescription described(uint32_t width, uint32_t height, PixelFormat format = PixelFormat::RGBA16Float) {
    TextureDescription d;
    d.width = width;
    d.height = height;
    d.format = format;
    return d;
}

constexpr const char* kLayers =
    "A render target of {N} layers was asked for; one of several layers is a stored colour target of one sample and "
    "one level that no kernel writes.  This is a fault in the program.";
constexpr const char* kEmpty =
    "Something asked for a render target with no width or no height, which nothing could be drawn into, so it was "
    "refused.  This usually happens for one frame while a window is resized and clears itself; if it repeats, it is "
    "a fault in the program.";
// Starts with a space because it is appended to a phrase that names the target's format.
constexpr const char* kTileReason =
    " cannot have levels made from its first (only a colour target that is stored can, as the Metal framework's "
    "generateMipmaps); make it with one level.  This is a fault in the program.";

// Replaces the first placeholder only. The text must contain one: otherwise find returns npos and
// replace throws std::out_of_range.
std::string withNumber(const char* text, uint32_t n) {
    std::string s = text;
    s.replace(s.find("{N}"), 3, std::to_string(n));
    return s;
}

// Table of refused descriptions. Each case must yield no target, make no image and report exactly
// one sentence, compared in full.
TEST_F(Targets, RefusalsSayWhy) {
    struct Case {
        const char* what;
        TextureDescription desc;
        // Left empty, the case goes through createRenderTarget. A value goes to createMippedTarget
        // as the level count, where 0 asks for the whole chain.
        std::optional<uint32_t> mipped; // through createMippedTarget with these levels
        std::string sentence;
        // Run just before the making; it may change the context or the dispatch table, both of
        // which the loop restores after the case.
        std::function<void(VulkanContext&)> limits; // synthetic limits for this case
    };
    // Takes the description by value, so changing it leaves base as it was for the next case.
    auto with = [](TextureDescription d, const std::function<void(TextureDescription&)>& change) {
        change(d);
        return d;
    };
    const TextureDescription base = described(64, 64);
    // Level counts follow the larger side, halved down to 1: 1024 is 2 to the 10th, so it has 11
    // levels and 12 are refused; 64 by 32 has 7, so 8 are refused. Several cases break more than
    // one rule, and their sentence pins down which check comes first: 4 samples with tileOnly and
    // kernelWrites is reported as a fault of the tiles, not of the samples.
    const std::vector<Case> cases = {
        {"no width", described(0, 600), {}, kEmpty, {}},
        {"no width, mipped", described(0, 600), 0u, kEmpty, {}},
        {"0 layers", with(base, [](auto& d) { d.layers = 0; }), {}, withNumber(kLayers, 0), {}},
        {"layered depth", with(base, [](auto& d) { d.layers = 2; d.format = PixelFormat::Depth32Float; }), {},
         withNumber(kLayers, 2), {}},
        {"layered tiles", with(base, [](auto& d) { d.layers = 2; d.tileOnly = true; }), {}, withNumber(kLayers, 2), {}},
        {"layered levels", with(base, [](auto& d) { d.layers = 2; d.mipLevels = 2; }), {}, withNumber(kLayers, 2), {}},
        {"layered samples", with(base, [](auto& d) { d.layers = 2; d.samples = 4; }), {}, withNumber(kLayers, 2), {}},
        {"layered kernel", with(base, [](auto& d) { d.layers = 2; d.kernelWrites = true; }), {},
         withNumber(kLayers, 2), {}},
        {"layers past the framebuffer's", with(base, [](auto& d) { d.layers = 6; }), {},
         "{G} draws into at most 4 layers at once, and a target of 6 was asked for; the effect that asked shows "
         "without it.",
         [](VulkanContext& c) {
             // The smaller of the two limits counts. Here the framebuffer allows 4 while images
             // allow 2048, so 6 layers are refused and the sentence says 4.
             c.properties.limits.maxImageArrayLayers = 2048;
             c.properties.limits.maxFramebufferLayers = 4;
         }},
        {"layers past the images'", with(base, [](auto& d) { d.layers = 4; }), {},
         "{G} draws into at most 3 layers at once, and a target of 4 was asked for; the effect that asked shows "
         "without it.",
         [](VulkanContext& c) {
             // The other way round: images allow 3 and framebuffers 2048, so 4 layers are refused
             // and the sentence says 3.
             c.properties.limits.maxImageArrayLayers = 3;
             c.properties.limits.maxFramebufferLayers = 2048;
         }},
        {"3 samples", with(base, [](auto& d) { d.samples = 3; }), {},
         "A render target of 3 samples a pixel was asked for; a target holds 1, 2, 4 or 8.  This is a fault in the "
         "program.",
         {}},
        {"0 samples", with(base, [](auto& d) { d.samples = 0; }), {},
         "A render target of 0 samples a pixel was asked for; a target holds 1, 2, 4 or 8.  This is a fault in the "
         "program.",
         {}},
        {"tiles written by a kernel", with(base, [](auto& d) { d.samples = 4; d.tileOnly = true; d.kernelWrites = true; }),
         {},
         "A render target that lives only in the tiles was asked to be written by a kernel; a kernel reads and writes "
         "its target in place, so it must be stored.  This is a fault in the program.",
         {}},
        {"several samples read", with(base, [](auto& d) { d.samples = 4; d.read = true; }), {},
         "A render target of 4 samples a pixel was asked to be written by a kernel or read; one of several samples is "
         "resolved into a target of one, which is read.  This is a fault in the program.",
         {}},
        {"several samples with levels", with(base, [](auto& d) { d.samples = 4; d.mipLevels = 0; }), {},
         "A render target of 4 samples a pixel was asked to have mip levels; only a target of one sample can have its "
         "levels made from its first.  This is a fault in the program.",
         {}},
        // The software graphics draw 1 and 4 samples only.
        {"2 samples", with(base, [](auto& d) { d.samples = 2; }), {},
         "{G} cannot draw 2 samples a pixel into a RGBA16Float target (or one of mip levels was asked); the effect "
         "that asked shows without it.",
         {}},
        {"8 depth samples", with(base, [](auto& d) { d.samples = 8; d.format = PixelFormat::Depth32Float; }), {},
         "{G} cannot draw 8 samples a pixel into a Depth32Float target (or one of mip levels was asked); the effect "
         "that asked shows without it.",
         {}},
        {"4 samples where colour has none", with(base, [](auto& d) { d.samples = 4; }), {},
         "{G} cannot draw 4 samples a pixel into a RGBA16Float target (or one of mip levels was asked); the effect "
         "that asked shows without it.",
         [](VulkanContext& c) { c.properties.limits.framebufferColorSampleCounts = VK_SAMPLE_COUNT_1_BIT; }},
        // createMippedTarget does not judge samples: the maker refuses several samples with levels.
        {"4 samples, mipped", with(base, [](auto& d) { d.samples = 4; }), 0u,
         "{G} cannot draw 4 samples a pixel into a RGBA16Float target (or one of mip levels was asked); the effect "
         "that asked shows without it.",
         {}},
        // No count that is not a sample count reaches Vulkan.
        {"3 samples, one level, mipped", with(base, [](auto& d) { d.samples = 3; }), 1u,
         "{G} cannot draw 3 samples a pixel into a RGBA16Float target (or one of mip levels was asked); the effect "
         "that asked shows without it.",
         {}},
        {"compressed", described(64, 64, PixelFormat::ASTC4x4sRGB), {},
         "A render target in ASTC4x4sRGB was asked for; a compressed format can be read, never drawn into.  This is a "
         "fault in the program.",
         {}},
        {"mipped tiles", with(described(64, 64, PixelFormat::RGBA8Unorm), [](auto& d) { d.tileOnly = true; }), 0u,
         std::string("A target with mip levels was refused: a target in RGBA8Unorm that lives only in the tiles") +
             kTileReason,
         {}},
        {"mipped depth", described(64, 64, PixelFormat::Depth32Float), 2u,
         std::string("A target with mip levels was refused: a target in Depth32Float") + kTileReason, {}},
        {"mipped compressed", described(64, 64, PixelFormat::ASTC4x4HDR), 2u,
         std::string("A target with mip levels was refused: a target in ASTC4x4HDR") + kTileReason, {}},
        {"too many levels", described(1024, 1024), 12u,
         "A target with mip levels was refused: a picture of 1024 by 1024 has 11 levels down to 1 by 1, and 12 were "
         "asked for; ask for kWholeChain, or 11 or fewer.  This is a fault in the program.",
         {}},
        {"too many levels by description", with(described(64, 32), [](auto& d) { d.mipLevels = 8; }), {},
         "A target with mip levels was refused: a picture of 64 by 32 has 7 levels down to 1 by 1, and 8 were asked "
         "for; ask for kWholeChain, or 7 or fewer.  This is a fault in the program.",
         {}},
        {"no 32-bit depth with stencil", described(64, 64, PixelFormat::Depth32FloatStencil8), {},
         "{G} cannot draw depth and stencil in one picture of 32-bit depth (D32_SFLOAT_S8_UINT) 64 by 64 "
         "Depth32FloatStencil8; the effect that asked shows without it.  An updated graphics driver is the remedy to "
         "try.",
         [](VulkanContext&) {
             // Imitates a driver without this one format. The lambda captures nothing, since only
             // then does it convert to the plain function pointer that the table holds.
             vk.GetPhysicalDeviceImageFormatProperties = [](VkPhysicalDevice p, VkFormat f, VkImageType t,
                                                            VkImageTiling tiling, VkImageUsageFlags u,
                                                            VkImageCreateFlags flags, VkImageFormatProperties* out) {
                 if (f == VK_FORMAT_D32_SFLOAT_S8_UINT)
                     return VK_ERROR_FORMAT_NOT_SUPPORTED;
                 // Other formats still get the driver's own answer.
                 return real.GetPhysicalDeviceImageFormatProperties(p, f, t, tiling, u, flags, out);
             };
         }},
        {"32-bit depth with stencil only smaller", described(64, 48, PixelFormat::Depth32FloatStencil8), {},
         "{G} cannot draw depth and stencil in one picture of 32-bit depth (D32_SFLOAT_S8_UINT) 64 by 48 "
         "Depth32FloatStencil8; the effect that asked shows without it.  An updated graphics driver is the remedy to "
         "try.",
         [](VulkanContext&) {
             // Here the format is offered, but not at the size asked for, so looking at the result
             // code alone would miss it.
             vk.GetPhysicalDeviceImageFormatProperties = [](VkPhysicalDevice p, VkFormat f, VkImageType t,
                                                            VkImageTiling tiling, VkImageUsageFlags u,
                                                            VkImageCreateFlags flags, VkImageFormatProperties* out) {
                 const VkResult result = real.GetPhysicalDeviceImageFormatProperties(p, f, t, tiling, u, flags, out);
                 // One row too few: the case asks for 64 by 48 and the limit is 64 by 47. The
                 // width fits exactly, so the height alone causes the refusal.
                 if (f == VK_FORMAT_D32_SFLOAT_S8_UINT)
                     out->maxExtent = {64, 47, 1};
                 return result;
             };
         }},
        // A format past the table goes on without a Vulkan format, and the image making refuses it.
        {"past the table", described(8, 8, PixelFormat{19}), {},
         "{G} cannot make a target 1, 8 by 8  for drawing into (that format is not offered so).  The effect that "
         "needed it cannot be drawn on these graphics.",
         {}},
    };

    // Copied before the first case, because the cases overwrite limits in the shared context.
    const VkPhysicalDeviceLimits kept = context->properties.limits;
    // The last case is named "target 1", which also shows that none of the refusals before it used
    // up a number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the messages of the case before, so that the list compared below holds only this
        // one's.
        clearMessages();
        if (c.limits)
            c.limits(*context);
        // Taken before the making and compared after it: an unchanged count shows that the refusal
        // came before any image was created.
        const int images = calls.createImage.load();
        const auto made = c.mipped ? device->createMippedTarget(c.desc, *c.mipped) : device->createRenderTarget(c.desc);
        EXPECT_FALSE(made);
        EXPECT_EQ(calls.createImage.load(), images);
        EXPECT_EQ(refusals(), std::vector<std::string>{worded(c.sentence)});
        // A failed EXPECT does not leave the loop, so the limits and the query are put back even
        // after a mismatch and the next case starts clean.
        context->properties.limits = kept;
        vk.GetPhysicalDeviceImageFormatProperties = real.GetPhysicalDeviceImageFormatProperties;
    }
}

// Targets, textures and volumes draw from one running number. The order of the statements matters:
// adding or removing a making shifts the numbers expected after it.
TEST_F(Targets, NamesShareOneCountWithPicturesAndVolumes) {
    std::vector<std::string> names;
    // A target that was not made gives "(none)", so the failure shows as a differing name and not
    // as a null dereference.
    auto targetName = [&](const std::shared_ptr<orv::RenderTarget>& t) {
        return t ? pictureOf(*t)->name : std::string("(none)");
    };
    auto volume = described(64, 64);
    volume.depth = 64;
    volume.kernelWrites = true;
    // Zero asks for the whole chain: 64 is 2 to the 6th, so 7 levels are expected in the name.
    volume.mipLevels = 0;
    // An RGBA16Float pixel takes 8 bytes. The buffer is sized for the 512 by 256 texture, and the
    // 8 by 8 one reads just its first 512 bytes.
    std::vector<uint8_t> pixels(512 * 256 * 8, 0);

    auto t1 = device->createRenderTarget(described(16, 16));
    EXPECT_EQ(targetName(t1), "target 1, 16 by 16 RGBA16Float");
    // Takes number 2, which is not checked directly but shows in the volume being number 3. The
    // row pitch is 8 pixels of 8 bytes, 64.
    auto p2 = device->createTexture(described(8, 8), pixels.data(), 64);
    ASSERT_TRUE(p2);
    auto v3 = device->createRenderTarget(volume);
    EXPECT_EQ(targetName(v3), "volume 3, 64 by 64 by 64 RGBA16Float, 7 levels");
    // A refusal after the naming spends its number.
    EXPECT_FALSE(device->createMippedTarget(described(16, 16, PixelFormat::R32Uint), 0));
    // Stops the test if the count is wrong, since the next check reads the first entry.
    ASSERT_EQ(refusals().size(), 1u);
    EXPECT_EQ(refusals()[0], "A target with mip levels was refused: " + graphics() +
                                 " cannot filter target 4, 16 by 16 R32Uint, 5 levels from one level to the next (its "
                                 "format's blit and linear-filter features), as the Metal framework's generateMipmaps "
                                 "also needs a format it can filter; a format these graphics filter (RGBA16Float is "
                                 "filtered by every graphics card Vulkan allows) is the remedy.");
    // Number 5 and not 4, because the refused R32Uint target had already been named.
    auto p5 = device->createTexture(described(512, 256), pixels.data(), 512 * 8);
    ASSERT_TRUE(p5);
    // The cast holds only because the texture comes from this device, whose read views are
    // VulkanReadView objects.
    EXPECT_EQ(static_cast<const VulkanReadView&>(p5->readView()).picture->name, "picture 5, 512 by 256 RGBA16Float");
    // Refusals before the naming spend nothing.
    EXPECT_FALSE(device->createRenderTarget(described(16, 16, PixelFormat::ASTC4x4sRGB)));

    auto multi = described(32, 32);
    multi.samples = 4;
    // Number 6 follows 5 directly, so the refused compressed target took none.
    EXPECT_EQ(targetName(device->createRenderTarget(multi)), "target 6, 32 by 32 RGBA16Float, 4 samples");
    auto layered = described(32, 32, PixelFormat::RGBA8Unorm);
    layered.layers = 3;
    EXPECT_EQ(targetName(device->createRenderTarget(layered)), "target 7, 32 by 32 RGBA8Unorm, 3 layers");
    const auto flat = described(1, 1);
    auto oneLevelVolume = described(4, 4, PixelFormat::R16Float);
    oneLevelVolume.depth = 4;
    oneLevelVolume.kernelWrites = true;
    EXPECT_EQ(targetName(device->createRenderTarget(oneLevelVolume)), "volume 8, 4 by 4 by 4 R16Float");
    // These only move the count on. Each target is dropped at once, and its number is not handed
    // out again: the next one is 12.
    for (int i = 9; i <= 11; ++i)
        EXPECT_TRUE(device->createRenderTarget(flat));
    auto big = device->createMippedTarget(described(1024, 1024), orv::kWholeChain);
    EXPECT_EQ(targetName(big), "target 12, 1024 by 1024 RGBA16Float, 11 levels");
    // Lets go of the large chain before the next is made; its number 12 stays spent.
    big.reset();
    auto wideDesc = described(1024, 512);
    wideDesc.mipLevels = orv::kWholeChain;
    auto wide = device->createRenderTarget(wideDesc);
    ASSERT_TRUE(wide);
    // The larger side decides: 1024 gives 11 levels, where 512 alone would give 10.
    EXPECT_EQ(pictureOf(*wide)->levels, 11u);
    EXPECT_EQ(targetName(wide), "target 13, 1024 by 512 RGBA16Float, 11 levels");
    // The target reports what was asked, while the picture holds the count worked out from it.
    // Code that needs the real number must take it from the picture.
    EXPECT_EQ(wide->size().mipLevels, orv::kWholeChain); // the description as asked
    EXPECT_EQ(refusals().size(), 2u);
}

// The usage given to Vulkan and the flags kept on the picture are checked together, since later
// code relies on the flags to know what the image may be used for.
TEST_F(Targets, UseAndFlagsFollowTheKindOfTarget) {
    struct Case {
        const char* what;
        TextureDescription desc;
        VkImageUsageFlags usage;
        // In the cases below, sampled goes with the sampled usage and readInPlace with the input
        // attachment usage. copyable is narrower than the copy usages: the combined depth and
        // stencil picture has them, yet is not marked copyable.
        bool sampled, copyable, readInPlace;
        uint32_t aspect;
    };
    constexpr VkImageUsageFlags kColour = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    constexpr VkImageUsageFlags kDepth = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    constexpr VkImageUsageFlags kCopy = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    constexpr VkImageUsageFlags kSampled = VK_IMAGE_USAGE_SAMPLED_BIT;
    constexpr VkImageUsageFlags kInput = VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
    // Vulkan lets a transient image have attachment usages only, which is why the tile targets
    // have neither copy nor sampled usage.
    constexpr VkImageUsageFlags kTiles = VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT;
    auto tiles = described(64, 64);
    tiles.tileOnly = true;
    auto readDepth = described(64, 64, PixelFormat::Depth32Float);
    readDepth.read = true;
    auto multi = described(64, 64);
    multi.samples = 4;
    auto multiTiles = multi;
    multiTiles.tileOnly = true;
    auto multiDepth = described(64, 64, PixelFormat::Depth32Float);
    multiDepth.samples = 4;
    // A stored colour target of one sample gets the sampled usage without asking, whereas depth
    // gets it only when read is set. With 4 samples just the attachment usage remains, plus the
    // transient one in the tiles.
    const Case cases[] = {
        {"colour", described(64, 64), kColour | kCopy | kSampled | kInput, true, true, true, VK_IMAGE_ASPECT_COLOR_BIT},
        {"depth", described(64, 64, PixelFormat::Depth32Float), kDepth | kCopy, false, true, false,
         VK_IMAGE_ASPECT_DEPTH_BIT},
        {"depth read", readDepth, kDepth | kCopy | kSampled, true, true, false, VK_IMAGE_ASPECT_DEPTH_BIT},
        {"16-bit depth", described(64, 64, PixelFormat::Depth16Unorm), kDepth | kCopy, false, true, false,
         VK_IMAGE_ASPECT_DEPTH_BIT},
        {"depth and stencil", described(64, 64, PixelFormat::Depth32FloatStencil8), kDepth | kCopy, false, false,
         false, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT},
        {"tiles", tiles, kColour | kTiles | kInput, false, false, true, VK_IMAGE_ASPECT_COLOR_BIT},
        {"4 samples", multi, kColour, false, false, false, VK_IMAGE_ASPECT_COLOR_BIT},
        {"4 samples in the tiles", multiTiles, kColour | kTiles, false, false, false, VK_IMAGE_ASPECT_COLOR_BIT},
        {"4 depth samples", multiDepth, kDepth, false, false, false, VK_IMAGE_ASPECT_DEPTH_BIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto target = device->createRenderTarget(c.desc);
        ASSERT_TRUE(target);
        const Picture* p = pictureOf(*target);
        // The counter keeps the usage of the latest image only, so it has to be read before
        // anything else is made.
        EXPECT_EQ(calls.lastImageUsage.load(), c.usage);
        EXPECT_EQ(p->sampled, c.sampled);
        EXPECT_EQ(p->copyable, c.copyable);
        EXPECT_EQ(p->readInPlace, c.readInPlace);
        EXPECT_EQ(p->aspect, c.aspect);
        EXPECT_TRUE(p->owned);
        EXPECT_TRUE(p->target);
        EXPECT_FALSE(p->levelsMade);
        // One level needs no separate view for making levels; the mipped target below must have
        // one.
        EXPECT_EQ(p->levelsView, VK_NULL_HANDLE);
        // A new Vulkan image starts in the undefined layout, and the tracking has to agree, or the
        // first transition would name a wrong old layout.
        EXPECT_EQ(p->tracking.layout, uint32_t{VK_IMAGE_LAYOUT_UNDEFINED});
    }

    // Asks for 3 of the 7 levels that 64 by 32 could have, so a partial chain is covered too.
    auto mipped = device->createMippedTarget(described(64, 32), 3);
    ASSERT_TRUE(mipped);
    EXPECT_TRUE(pictureOf(*mipped)->levelsMade);
    EXPECT_NE(pictureOf(*mipped)->levelsView, VK_NULL_HANDLE);
    EXPECT_EQ(mipped->size().width, 64u);
    // Compares addresses, not contents: both views must hand out the target's own description, not
    // a copy.
    EXPECT_EQ(&mipped->readView().description(), &mipped->size());
    EXPECT_EQ(&mipped->targetView().description(), &mipped->size());
    EXPECT_TRUE(refusals().empty());
}

TEST_F(Targets, StencilTakesTheFormatTheContextChose) {
    auto stencil = device->createRenderTarget(described(32, 32, PixelFormat::Stencil8));
    ASSERT_TRUE(stencil);
    EXPECT_EQ(pictureOf(*stencil)->vkFormat, uint32_t(context->stencilFormat));
    // The aspect has to match the chosen format: S8_UINT has stencil only, a combined format has
    // depth as well, although the caller asked for plain stencil.
    EXPECT_EQ(pictureOf(*stencil)->aspect, context->stencilFormat == VK_FORMAT_S8_UINT
                                               ? uint32_t{VK_IMAGE_ASPECT_STENCIL_BIT}
                                               : uint32_t{VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT});

    // Graphics that cannot draw into S8_UINT: the context chose a combined format.
    context->stencilFormat = VK_FORMAT_D32_SFLOAT_S8_UINT;
    // Setting the context's choice by hand covers the combined format even on graphics that can
    // draw into S8_UINT.
    auto combined = device->createRenderTarget(described(32, 32, PixelFormat::Stencil8));
    ASSERT_TRUE(combined);
    EXPECT_EQ(pictureOf(*combined)->vkFormat, uint32_t{VK_FORMAT_D32_SFLOAT_S8_UINT});
    EXPECT_EQ(pictureOf(*combined)->aspect, uint32_t{VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT});
    EXPECT_EQ(calls.lastImageUsage.load(), uint32_t{VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT |
                                                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT});
    EXPECT_TRUE(refusals().empty());
}

// Makes targets from several threads at once and checks that no number is given twice or left out.
TEST_F(Targets, ThreadsMakingAtOnceTakeDistinctNumbers) {
    constexpr int kThreads = 4, kEach = 6;
    // The outer list has its full size before any thread starts, and each thread appends only to
    // its own inner list, so the test needs no lock of its own.
    std::vector<std::vector<std::shared_ptr<orv::RenderTarget>>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                made[t].push_back(device->createRenderTarget(described(8, 8)));
        });
    // The lists may be read only after the threads have ended.
    for (auto& thread : threads)
        thread.join();
    // Four threads making 6 targets each give 24 names. If two shared a number, the set would hold
    // fewer, and one of the numbers 1 to 24 would be missing below.
    std::set<std::string> names;
    for (const auto& list : made)
        for (const auto& target : list) {
            ASSERT_TRUE(target);
            names.insert(pictureOf(*target)->name);
        }
    for (int n = 1; n <= kThreads * kEach; ++n)
        EXPECT_EQ(names.count("target " + std::to_string(n) + ", 8 by 8 RGBA16Float"), 1u) << n;
}

// A compute device that only notes what it was asked.
class NotingCompute final : public orv::vulkan::ComputeDevice {
public:
    std::shared_ptr<orv::vulkan::ComputePipeline> kernel(std::string_view) override { return {}; }
    std::shared_ptr<orv::Buffer> createStorageBuffer(const void*, uint64_t) override { return {}; }
    std::shared_ptr<orv::RenderTarget> createStorageTarget(const orv::TextureDescription&) override {
        // Counts the request and returns nothing, so the caller can tell from the empty result
        // that the device handed the request over and did not make the target itself.
        ++storage;
        return {};
    }
    std::shared_ptr<orv::RenderTarget> createMippedStorageTarget(const orv::TextureDescription&, uint32_t levels) override {
        mippedLevels = levels;
        return {};
    }
    void addPass(orv::vulkan::Frame&, orv::vulkan::ComputePassDescription,
                 std::function<void(orv::vulkan::ComputeScope&)>) override {}
    int storage = 0;
    // Starts at a value the test never asks for, so that a 0 passed on can be told from no call at
    // all.
    uint32_t mippedLevels = 99;
};

TEST_F(Targets, KernelWrittenTargetsGoToTheComputeDeviceWhenOneIsAttached) {
    auto written = described(32, 32);
    written.kernelWrites = true;
    // With no compute device attached, the device makes the target itself, and with one level.
    auto plain = device->createRenderTarget(written);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(pictureOf(*plain)->levelsMade);

    NotingCompute compute;
    // The device is given a plain pointer to a local object, so it is detached again before the
    // test ends.
    device->attachCompute(&compute);
    EXPECT_FALSE(device->createRenderTarget(written));
    EXPECT_EQ(compute.storage, 1);
    // One level goes to createStorageTarget, any other request to the mipped variant. The 0 must
    // arrive unchanged, not already turned into the 6 levels of a 32 by 32 picture.
    written.mipLevels = 0;
    EXPECT_FALSE(device->createRenderTarget(written));
    EXPECT_EQ(compute.mippedLevels, 0u);
    device->attachCompute(nullptr);
    // An empty answer from the compute device is passed on without a refusal of the device's own.
    EXPECT_TRUE(refusals().empty());
}

// Releasing a target or texture must not destroy its image while a frame, played here by the held
// owners, still uses it.
TEST_F(Targets, AReleasedTargetLivesWhileSomethingHoldsIt) {
    auto target = device->createRenderTarget(described(32, 32));
    // The temporary pixels, 4 by 4 by 8 bytes, live only until the end of this statement, so the
    // texture has to be done with them when the call returns.
    auto texture = device->createTexture(described(4, 4), std::vector<uint8_t>(4 * 4 * 8).data(), 32);
    ASSERT_TRUE(target && texture);
    // A plain pointer that keeps nothing alive; it is read below only while an owner is held.
    Picture* picture = pictureOf(*target);
    // Images are counted from here, so what was destroyed earlier does not matter.
    const int destroyed = calls.destroyImage.load();

    std::shared_ptr<PictureOwner> held = sharedPictureOf(*target);
    std::shared_ptr<PictureOwner> viewed = viewedPictureOf(target->readView());
    std::shared_ptr<PictureOwner> heldTexture = viewedPictureOf(texture->readView());
    ASSERT_TRUE(held && viewed && heldTexture);
    // The way through the target and the way through its read view must lead to one owner. With
    // two, the image could go while the other was still in use.
    EXPECT_EQ(held, viewed);
    target.reset();
    texture.reset();
    EXPECT_EQ(calls.destroyImage.load(), destroyed);
    EXPECT_NE(picture->image, VK_NULL_HANDLE);
    // One of two holders goes and the image stays; only the last one, viewed, destroys it.
    held.reset();
    EXPECT_EQ(calls.destroyImage.load(), destroyed);
    viewed.reset();
    EXPECT_EQ(calls.destroyImage.load(), destroyed + 1);
    heldTexture.reset();
    EXPECT_EQ(calls.destroyImage.load(), destroyed + 2);
    // This memory outlives the texture, so the allocations and frees compared next would not match
    // without giving it back.
    context->staging.release(*context); // the texture's staging buffer, kept for reuse
    EXPECT_EQ(calls.freeMemory.load(), calls.allocateMemory.load());
}

// The target whose picture is being destroyed, and what it lent while it was.
orv::RenderTarget* dying = nullptr;
// Reset to -1 so that a destroy function which never ran is not mistaken for one that was lent
// nothing. It stands outside the test because that function cannot capture.
int lentWhileDying = -1;

TEST_F(Targets, AnOwnerOnItsWayOutLendsNothing) {
    auto target = device->createRenderTarget(described(8, 8));
    ASSERT_TRUE(target);
    // Must be a plain pointer: a shared one would keep the target alive and the destructor would
    // not run.
    dying = target.get();
    lentWhileDying = -1;
    // The picture's image goes inside the target's destructor: a frame asking then gets nothing.
    vk.DestroyImage = [](VkDevice d, VkImage image, const VkAllocationCallbacks* a) {
        // Asks in both ways, through the target and through its view, and adds 1 for each owner
        // received, so 0 means that both gave nothing. Images destroyed while no target is noted
        // are skipped.
        if (dying)
            lentWhileDying = (sharedPictureOf(*dying) ? 1 : 0) + (viewedPictureOf(dying->readView()) ? 1 : 0);
        // The real call still has to follow, or the image would leak.
        real.DestroyImage(d, image, a);
    };
    target.reset();
    // The target is gone now, and a later image destruction must not ask through the old pointer.
    dying = nullptr;
    EXPECT_EQ(lentWhileDying, 0);
}

// A target of another back end.
class ForeignTarget final : public orv::RenderTarget, public orv::TextureReadView, public orv::TextureTargetView {
public:
    // One object serves as target, read view and target view, with the same description
    // throughout, which is enough for the lookups below.
    const TextureDescription& size() const override { return d; }
    const orv::TextureReadView& readView() const override { return *this; }
    orv::TextureTargetView& targetView() override { return *this; }
    const TextureDescription& description() const override { return d; }
    TextureDescription d;
};

// The lookups accept any RenderTarget or read view, so they must recognise one that is not theirs
// and return null instead of treating it as a Vulkan picture.
TEST_F(Targets, ForeignTargetsHaveNoPicture) {
    ForeignTarget foreign;
    EXPECT_EQ(pictureOf(foreign), nullptr);
    EXPECT_FALSE(sharedPictureOf(foreign));
    EXPECT_FALSE(viewedPictureOf(foreign.readView()));
}

} // namespace
