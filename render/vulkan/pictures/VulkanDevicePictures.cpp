// The render device's picture makers: render targets (of several layers, samples or levels, stored
// or living in the tiles), volumes that kernels write, and pictures uploaded at making time. Each
// request is judged by fixed rules before anything is made; a refusal is one sentence to the sink
// and an empty pointer. Every maker runs on the asking thread and takes no lock of its own.

#include "render/PixelFormat.h"
#include "render/RenderTarget.h"
#include "render/Texture.h"
#include "render/vulkan/device/ComputeDevice.h"
#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/frames/Barriers.h"
#include "render/vulkan/pictures/DescribePicture.h"
#include "render/vulkan/pictures/FormatTraits.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/device/VulkanDeviceImpl.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/pictures/VulkanRenderTarget.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/pictures/VulkanTexture.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orv::vulkan::detail {

namespace {

using orv::PixelFormat;

bool isDepthOrStencil(PixelFormat f) {
    return f == PixelFormat::Depth32Float || f == PixelFormat::Stencil8 || f == PixelFormat::Depth16Unorm ||
           f == PixelFormat::Depth32FloatStencil8;
}

bool isAstc(PixelFormat f) {
    return f == PixelFormat::ASTC4x4sRGB || f == PixelFormat::ASTC4x4HDR;
}

// Catches a number cast to the enumeration from outside its range.
bool isKnown(PixelFormat f) {
    return static_cast<uint32_t>(f) < kPixelFormatCount;
}

// The ASTC formats count as colour here, so a maker that draws into or writes the picture must
// test `isAstc` as well.
bool isColour(PixelFormat f) {
    return isKnown(f) && !isDepthOrStencil(f);
}

std::string levelsPart(uint32_t levels) {
    return levels >= 2 ? ", " + std::to_string(levels) + " levels" : std::string();
}

std::string layersPart(uint32_t layers) {
    return layers >= 2 ? ", " + std::to_string(layers) + " layers" : std::string();
}

// Whether the graphics make a 2-D image of the format and use at least `width` by `height`.
bool imageOffered(VulkanContext& context, VkFormat format, VkImageUsageFlags usage, uint32_t width, uint32_t height) {
    VkImageFormatProperties limits{};
    // The usage must be complete, since the answer is for the whole combination. Only the extent
    // is compared; levels, layers and samples are judged elsewhere.
    if (vk.GetPhysicalDeviceImageFormatProperties(context.physicalDevice, format, VK_IMAGE_TYPE_2D,
                                                  VK_IMAGE_TILING_OPTIMAL, usage, 0, &limits) != VK_SUCCESS)
        return false;
    return limits.maxExtent.width >= width && limits.maxExtent.height >= height;
}

VkFormatFeatureFlags2 optimalFeatures(VulkanContext& context, VkFormat format) {
    VkFormatProperties3 features{VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3};
    VkFormatProperties2 properties{VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_2};
    // The 64-bit feature flags come back through the chained structure, which must be linked
    // before the call.
    properties.pNext = &features;
    vk.GetPhysicalDeviceFormatProperties2(context.physicalDevice, format, &properties);
    return features.optimalTilingFeatures;
}

// A picture that has not become an owner's yet: destroyed with everything it made unless released.
struct PictureUnderway {
    std::unique_ptr<Picture> picture;
    explicit PictureUnderway(Picture* made) : picture(made) {}
    ~PictureUnderway() {
        // `destroyPicture` ends the Vulkan objects but not the record, which the unique pointer
        // frees right after. Once the picture has been moved out the pointer is null and nothing
        // happens.
        if (picture)
            destroyPicture(*picture);
    }
    Picture* operator->() const { return picture.get(); }
    Picture& operator*() const { return *picture; }
};

} // namespace

// ---- render targets

std::shared_ptr<orv::RenderTarget> VulkanDeviceImpl::createRenderTarget(const orv::TextureDescription& desc) {
    VulkanContext& context = *context_;
    // A depth of 0 goes this way too, and is refused there with a sentence.
    if (desc.depth != 1)
        return makeVolume(desc);

    if (desc.layers != 1) {
        if (desc.layers == 0 || desc.samples > 1 || desc.mipLevels != 1 || desc.tileOnly || desc.kernelWrites ||
            !isColour(desc.format)) {
            reportError(context, "A render target of " + std::to_string(desc.layers) +
                                     " layers was asked for; one of several layers is a stored colour target of one "
                                     "sample and one level that no kernel writes.  This is a fault in the program.");
            return {};
        }
        const VkPhysicalDeviceLimits& limits = context.properties.limits;
        // Both limits bind, as the layers must fit in the image and in the pass that draws into
        // them. With 2048 for images and 1024 for framebuffers, the most is 1024.
        const uint32_t most = std::min(limits.maxImageArrayLayers, limits.maxFramebufferLayers);
        if (desc.layers > most) {
            reportError(context, context.capabilities.name + " draws into at most " + std::to_string(most) +
                                     " layers at once, and a target of " + std::to_string(desc.layers) +
                                     " was asked for; the effect that asked shows without it.");
            return {};
        }
    }

    // This asks only whether the count is a sensible one; whether these graphics can draw it is
    // judged in `makeTarget`.
    if (desc.samples != 1 && desc.samples != 2 && desc.samples != 4 && desc.samples != 8) {
        reportError(context, "A render target of " + std::to_string(desc.samples) +
                                 " samples a pixel was asked for; a target holds 1, 2, 4 or 8.  This is a fault in the "
                                 "program.");
        return {};
    }

    if (desc.tileOnly && desc.kernelWrites) {
        reportError(context, "A render target that lives only in the tiles was asked to be written by a kernel; a "
                             "kernel reads and writes its target in place, so it must be stored.  This is a fault in "
                             "the program.");
        return {};
    }

    // A target of several samples is settled entirely in this branch, so the kernel and mip paths
    // further down deal with one sample only.
    if (desc.samples > 1) {
        if (desc.kernelWrites || desc.read) {
            reportError(context, "A render target of " + std::to_string(desc.samples) +
                                     " samples a pixel was asked to be written by a kernel or read; one of several "
                                     "samples is resolved into a target of one, which is read.  This is a fault in "
                                     "the program.");
            return {};
        }
        if (desc.mipLevels != 1) {
            reportError(context, "A render target of " + std::to_string(desc.samples) +
                                     " samples a pixel was asked to have mip levels; only a target of one sample can "
                                     "have its levels made from its first.  This is a fault in the program.");
            return {};
        }
        return makeTarget(desc, 1);
    }

    // The compute device is read once: another thread may attach or detach it meanwhile.
    ComputeDevice* kernels = compute.load();
    // With no compute device attached, a target for kernels is made by the ordinary maker.
    if (desc.mipLevels == 1) {
        if (desc.kernelWrites && kernels)
            return kernels->createStorageTarget(desc);
        return makeTarget(desc, 1);
    }
    // A zero size or a lost device is kept from the kernels' maker and goes to
    // `createMippedTarget`, which falls back to one level.
    if (desc.kernelWrites && desc.width != 0 && desc.height != 0 && !context.lost.load() && kernels)
        return kernels->createMippedStorageTarget(desc, desc.mipLevels);
    return createMippedTarget(desc, desc.mipLevels);
}

std::shared_ptr<orv::RenderTarget> VulkanDeviceImpl::createMippedTarget(const orv::TextureDescription& desc,
                                                                        uint32_t mipLevels) {
    VulkanContext& context = *context_;
    // The levels of an empty picture cannot be counted, so the request starts again with one
    // level. That ends the exchange between the two methods, since `createRenderTarget` comes back
    // here only for another level count; a zero size that reaches `makeTarget` is reported there.
    if (desc.width == 0 || desc.height == 0 || context.lost.load()) {
        orv::TextureDescription single = desc;
        single.mipLevels = 1;
        return createRenderTarget(single);
    }

    std::string reason;
    const uint32_t levels = checkMipLevels({desc.width, desc.height}, mipLevels, reason);
    // This reason replaces one about the level count, so a request wrong in both ways is still
    // answered with one sentence.
    if (isDepthOrStencil(desc.format) || isAstc(desc.format) || !isKnown(desc.format) || desc.tileOnly)
        reason = "a target in " + orv::pixelFormatName(desc.format) +
                 (desc.tileOnly ? " that lives only in the tiles" : "") +
                 " cannot have levels made from its first (only a colour target that is stored can, as the Metal "
                 "framework's generateMipmaps); make it with one level";
    // Both tests are needed: a refused format leaves `levels` above zero, and a refused count
    // leaves it at 0.
    if (levels != 0 && reason.empty())
        return makeTarget(desc, levels);
    reportError(context, "A target with mip levels was refused: " + reason + ".  This is a fault in the program.");
    return {};
}

// Makes a target by the graphics alone, with no part for kernels. Usage bits are gathered step by
// step and the record's flags are set beside them, so that the two agree when `makeImage` creates
// the image. The tracking stays at its defaults, an undefined layout and no earlier use, because
// nothing is recorded for the target here.
std::shared_ptr<orv::RenderTarget> VulkanDeviceImpl::makeTarget(const orv::TextureDescription& desc,
                                                                uint32_t levels) {
    VulkanContext& context = *context_;
    if (desc.width == 0 || desc.height == 0) {
        reportError(context, "Something asked for a render target with no width or no height, which nothing could "
                             "be drawn into, so it was refused.  This usually happens for one frame while a window is "
                             "resized and clears itself; if it repeats, it is a fault in the program.");
        return {};
    }

    const FormatTraits traits = formatTraits(desc.format);
    if (isAstc(desc.format)) {
        reportError(context, "A render target in " + std::string(traits.name) +
                                 " was asked for; a compressed format can be read, never drawn into.  This is a fault "
                                 "in the program.");
        return {};
    }

    // From here on, each early return also destroys whatever the picture has been given.
    PictureUnderway picture(newPicture(&context, desc));
    picture->owned = true;
    picture->target = true;
    picture->layers = desc.layers == 0 ? 1 : desc.layers;
    // The context decides which Vulkan format stands for stencil. When it is not S8_UINT it holds
    // depth as well, and the aspect then names both, as a barrier on a combined format ordinarily
    // must.
    if (desc.format == PixelFormat::Stencil8) {
        picture->vkFormat = context.stencilFormat;
        picture->aspect = context.stencilFormat == VK_FORMAT_S8_UINT
                              ? VK_IMAGE_ASPECT_STENCIL_BIT
                              : VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    } else {
        picture->vkFormat = traits.format;
        picture->aspect = traits.aspects;
    }
    const bool colour = (picture->aspect & VK_IMAGE_ASPECT_COLOR_BIT) != 0;
    const VkImageUsageFlags attachment =
        colour ? VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT : VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    const VkFormat format = static_cast<VkFormat>(picture->vkFormat);

    // `makeImage` would refuse this too, but in general words; asking first gives a sentence that
    // names the format and a remedy.
    if (desc.format == PixelFormat::Depth32FloatStencil8 &&
        !imageOffered(context, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, desc.width,
                      desc.height)) {
        reportError(context, context.capabilities.name +
                                 " cannot draw depth and stencil in one picture of 32-bit depth (D32_SFLOAT_S8_UINT) " +
                                 describePicture(desc) +
                                 "; the effect that asked shows without it.  An updated graphics driver is the remedy "
                                 "to try.");
        return {};
    }

    VkImageUsageFlags usage = attachment;
    // A count of 0 is handled as one sample, just as `makeImage` does.
    if (desc.samples < 2) {
        if (desc.tileOnly) {
            // Vulkan allows a transient image no usage but that of an attachment, so transfers and
            // sampling are added only in the other branch.
            usage |= VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT;
        } else {
            usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
            const bool depthOnly = desc.format == PixelFormat::Depth32Float || desc.format == PixelFormat::Depth16Unorm;
            const bool neverSampled =
                desc.format == PixelFormat::Stencil8 || desc.format == PixelFormat::Depth32FloatStencil8;
            // A stored colour target can be sampled whether or not reading was asked for. A
            // depth-only one can be sampled only when `desc.read` is set, and the two formats with
            // stencil not at all.
            if (!neverSampled && (!depthOnly || desc.read)) {
                usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
                picture->sampled = true;
            }
            // The combined depth and stencil format is left out although its image has
            // TRANSFER_SRC: a copy between image and buffer takes one aspect at a time.
            picture->copyable = desc.format != PixelFormat::Depth32FloatStencil8;
        }
        // Asks about the usage gathered so far plus the new bit. A no is not a refusal: the target
        // is made without the bit, and `readInPlace` stays false.
        if (colour && imageOffered(context, format, usage | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT, desc.width,
                                   desc.height)) {
            usage |= VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
            picture->readInPlace = true;
        }
        picture->levels = levels;
        // Targets, volumes and uploaded pictures draw on one counter. The number is spent even
        // when a later step refuses the picture, so gaps in the names are normal.
        picture->name = "target " + std::to_string(++pictureCount) + ", " + describePicture(desc) + levelsPart(levels) +
                        layersPart(picture->layers);
        // The blits read one level and write the next, so they need both transfer usages. A
        // tile-only target has neither, but `createMippedTarget` has already turned it away.
        if (levels >= 2) {
            std::string reason = checkMipFiltering(context, format, picture->name);
            if (!reason.empty()) {
                reportError(context, "A target with mip levels was refused: " + reason + ".");
                return {};
            }
            picture->levelsMade = true;
            usage |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        }
    } else {
        const VkPhysicalDeviceLimits& limits = context.properties.limits;
        // Vulkan's sample-count bits have the value of the count they stand for, so the request
        // can be tested against the mask directly. With a mask of 7 (1, 2 and 4 samples), 4
        // passes, while 8 gives 7 & 8 = 0 and is refused.
        const VkSampleCountFlags counts =
            colour ? limits.framebufferColorSampleCounts : limits.framebufferDepthSampleCounts;
        // A count that is no single sample-count bit (3, say, through createMippedTarget, which does not
        // judge samples) is one the graphics never draw, rather than an invalid value handed to Vulkan.
        if (levels != 1 || !std::has_single_bit(desc.samples) || (counts & desc.samples) == 0) {
            reportError(context, context.capabilities.name + " cannot draw " + std::to_string(desc.samples) +
                                     " samples a pixel into a " + orv::pixelFormatName(desc.format) +
                                     " target (or one of mip levels was asked); the effect that asked shows without "
                                     "it.");
            return {};
        }
        // No transfer, sampling or input usage is added for several samples, and the matching
        // flags keep their false defaults: the contents leave such a target by a resolve.
        picture->levels = 1;
        if (desc.tileOnly)
            usage |= VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT;
        picture->name = "target " + std::to_string(++pictureCount) + ", " + describePicture(desc) + ", " +
                        std::to_string(desc.samples) + " samples";
    }

    // `tileOnly` chooses the memory kind here and the transient usage bit above, so the two must
    // change together.
    if (!context.makeImage(*picture, usage, desc.tileOnly ? MemoryKind::Transient : MemoryKind::Device))
        return {};
    // Moving the record out empties the guard, whose destructor then leaves the picture to its new
    // owner.
    return makeVulkanRenderTarget(std::move(picture.picture));
}

// ---- volumes

std::shared_ptr<orv::RenderTarget> VulkanDeviceImpl::makeVolume(const orv::TextureDescription& desc) {
    VulkanContext& context = *context_;
    if (desc.depth == 0 || desc.width == 0 || desc.height == 0 || !desc.kernelWrites || desc.samples != 1 ||
        desc.layers != 1 || desc.tileOnly || desc.read || !isColour(desc.format) || isAstc(desc.format)) {
        reportError(context, "A volume of " + std::to_string(desc.width) + " by " + std::to_string(desc.height) +
                                 " by " + std::to_string(desc.depth) +
                                 " was refused: a volume is a stored colour target of one sample and one layer that "
                                 "a kernel writes, at least one texel each way (Resources.h, "
                                 "TextureDescription::depth).  This is a fault in the program.");
        return {};
    }
    // A lost device gets an empty pointer without a sentence.
    if (context.lost.load())
        return {};

    // The bit width of the longest side is the length of the whole chain. For 64 by 32 by 128 it
    // is the width of 128, which is 8: levels of 128, 64, 32, 16, 8, 4, 2 and 1 along that side.
    const uint32_t whole = static_cast<uint32_t>(std::bit_width(std::max({desc.width, desc.height, desc.depth})));
    // The whole-chain marker must become a real count before the comparison below.
    const uint32_t levels = desc.mipLevels == orv::kWholeChain ? whole : desc.mipLevels;
    if (levels > whole) {
        reportError(context, "A volume of " + std::to_string(levels) + " mip levels was refused: its whole chain is " +
                                 std::to_string(whole) + ".  This is a fault in the program.");
        return {};
    }

    const FormatTraits traits = formatTraits(desc.format);
    // Sampling serves later reads and storage the kernels, the transfer bit serves the clear
    // below, and the last bit lets a shader write an image it declares without a format.
    constexpr VkFormatFeatureFlags2 needed =
        VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_2_STORAGE_IMAGE_BIT |
        VK_FORMAT_FEATURE_2_TRANSFER_DST_BIT | VK_FORMAT_FEATURE_2_STORAGE_WRITE_WITHOUT_FORMAT_BIT;
    // Comparing with the whole mask demands all four features at once; a test against zero would
    // pass with any one of them.
    if ((optimalFeatures(context, traits.format) & needed) != needed) {
        reportError(context, context.capabilities.name + " cannot write a volume in " + std::string(traits.name) +
                                 " from a kernel (its format's storage features), so it was refused.  The effect that "
                                 "needed it cannot run on these graphics as written: RGBA16Float or R16Float, which "
                                 "every graphics card we test writes, is the remedy.");
        return {};
    }

    PictureUnderway picture(newPicture(&context, desc));
    picture->target = true;
    picture->sampled = true;
    picture->vkFormat = traits.format;
    picture->aspect = traits.aspects;
    picture->levels = levels;
    picture->layers = 1;
    picture->name = "volume " + std::to_string(++pictureCount) + ", " + std::to_string(desc.width) + " by " +
                    std::to_string(desc.height) + " by " + std::to_string(desc.depth) + " " + traits.name +
                    levelsPart(levels);

    // TRANSFER_DST is there for the clear even at one level; TRANSFER_SRC is added only when
    // further levels are to be blitted.
    VkImageUsageFlags usage =
        VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    if (levels >= 2) {
        std::string reason = checkMipFiltering(context, traits.format, picture->name);
        if (!reason.empty()) {
            reportError(context, "A volume with mip levels was refused: " + reason + ".");
            return {};
        }
        picture->levelsMade = true;
        usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    }
    if (!context.makeImage(*picture, usage, MemoryKind::Device))
        return {};

    // The recording captures a plain pointer, which holds because `picture` keeps the record until
    // after `submitOnce` has returned.
    const Picture* cleared = picture.picture.get();
    const uint64_t laterUses = everyUseStages(context.capabilities);
    const bool ran = submitOnce(
        context,
        [cleared, laterUses](VkCommandBuffer commands) {
            VkImageMemoryBarrier2 before = wholePictureBarrier(*cleared);
            // A new image has no earlier work to wait for and no contents to keep, hence no source
            // stage and an undefined old layout.
            before.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
            before.dstStageMask = VK_PIPELINE_STAGE_2_CLEAR_BIT;
            before.dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
            before.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            before.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            recordBarrier(commands, before);

            const VkClearColorValue zero{};
            // The range borrowed from the barrier covers every level. The slices of a volume are
            // not layers, so its one layer takes them all in.
            vk.CmdClearColorImage(commands, cleared->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1,
                                  &before.subresourceRange);

            VkImageMemoryBarrier2 after = wholePictureBarrier(*cleared);
            after.srcStageMask = VK_PIPELINE_STAGE_2_CLEAR_BIT;
            after.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
            // Makes the zeros visible to reads and writes in whichever stage uses the volume next.
            after.dstStageMask = laterUses;
            after.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
            after.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            // GENERAL is the layout in which kernels may write a storage image, and it can be
            // sampled there too.
            after.newLayout = VK_IMAGE_LAYOUT_GENERAL;
            recordBarrier(commands, after);
        },
        "Clearing a volume");
    if (!ran)
        return {};

    // Repeats what the last barrier did, in the field order of `PictureTracking`. The write access
    // is 0 because that barrier has already made the clear available; a later barrier has stages
    // to wait for, but no write to flush. Change this line and the barrier together.
    picture->tracking = {VK_IMAGE_LAYOUT_GENERAL, laterUses, 0, laterUses, VK_ACCESS_2_MEMORY_READ_BIT};
    return makeVulkanRenderTarget(std::move(picture.picture));
}

// ---- uploads

std::shared_ptr<orv::Texture> VulkanDeviceImpl::createTexture(const orv::TextureDescription& desc, const void* bytes,
                                                              uint64_t rowBytes) {
    // The checks are all in `upload`, including those for missing bytes or an empty size.
    return upload(desc, bytes, rowBytes, 1);
}

std::shared_ptr<orv::Texture> VulkanDeviceImpl::createMippedTexture(const orv::TextureDescription& desc,
                                                                    const void* bytes, uint64_t rowBytes,
                                                                    uint32_t mipLevels) {
    // These requests end without a sentence, and before `checkMipLevels` could report on an empty
    // size.
    if (!bytes || rowBytes == 0 || desc.width == 0 || desc.height == 0 || context_->lost.load())
        return {};
    std::string reason;
    const uint32_t levels = checkMipLevels({desc.width, desc.height}, mipLevels, reason);
    if (levels == 0) {
        reportError(*context_, "A picture with mip levels was refused: " + reason + ".  This is a fault in the program.");
        return {};
    }
    return upload(desc, bytes, rowBytes, levels);
}

// Closes the caller's rows up into a staging buffer, copies that to level 0 of every layer, has
// the further levels made from it, and leaves the picture ready for reading. Every check comes
// before the image is made, except the one on filtering, which quotes the picture's name.
std::shared_ptr<orv::Texture> VulkanDeviceImpl::upload(const orv::TextureDescription& desc, const void* bytes,
                                                       uint64_t rowBytes, uint32_t levels) {
    VulkanContext& context = *context_;
    // Asked again here because `createTexture` comes straight to this method.
    if (!bytes || rowBytes == 0 || desc.width == 0 || desc.height == 0 || context.lost.load())
        return {};

    const FormatTraits traits = formatTraits(desc.format);
    if (!isColour(desc.format)) {
        reportError(context, "A picture in " + std::string(traits.name) +
                                 " was offered for upload; a picture is colour, and depth or stencil is drawn, never "
                                 "uploaded.  This is a fault in the program.");
        return {};
    }
    // Both formats have passed as colour above, so this is where graphics without the compression
    // are turned away.
    if ((desc.format == PixelFormat::ASTC4x4sRGB && !context.capabilities.astcLdr) ||
        (desc.format == PixelFormat::ASTC4x4HDR && !context.capabilities.astcHdr)) {
        reportError(context, "A picture compressed as " + std::string(traits.name) + " cannot be shown: " +
                                 context.capabilities.name +
                                 " cannot read that compression (most PC graphics cannot).  Such pictures are to be "
                                 "shipped compressed as BC6H or BC7 for Windows (the red book, rendering, row 29).");
        return {};
    }

    // Rounds the width up to whole blocks. Ten texels in blocks of 4 and 16 bytes give (10 + 3) /
    // 4 = 3 blocks, or 48 bytes. The sum is done in 64 bits so that a very wide picture cannot
    // wrap around.
    const uint64_t packedRow = (uint64_t{desc.width} + traits.blockWidth - 1) / traits.blockWidth * traits.bytesPerBlock;
    // Longer rows are fine, as their padding is skipped when they are copied; shorter ones would
    // make the copy run past the caller's memory.
    if (packedRow > rowBytes) {
        reportError(context, "A picture's rows were said to be " + std::to_string(rowBytes) + " bytes, and a row of " +
                                 describePicture(desc) + " is " + std::to_string(packedRow) +
                                 ", so it was refused rather than read past its end.  This is a fault in the "
                                 "program.");
        return {};
    }

    const uint32_t maxLayers = context.properties.limits.maxImageArrayLayers;
    if (desc.layers < 1 || desc.layers > maxLayers || desc.samples != 1 || (levels >= 2 && desc.layers != 1)) {
        reportError(context, "A picture of " + std::to_string(desc.layers) + " layers" + levelsPart(levels) + " and " +
                                 std::to_string(desc.samples) +
                                 " samples a pixel was refused: a picture to upload has from 1 to " +
                                 std::to_string(maxLayers) +
                                 " layers here, one sample, and levels only with one layer, as the Metal framework's "
                                 "door.  This is a fault in the program.");
        return {};
    }

    PictureUnderway picture(newPicture(&context, desc));
    picture->vkFormat = traits.format;
    picture->aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    picture->sampled = true;
    picture->levels = levels;
    picture->layers = desc.layers;
    picture->name = "picture " + std::to_string(++pictureCount) + ", " + describePicture(desc) + levelsPart(levels) +
                    layersPart(desc.layers);
    VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;

    // A compressed format is refused without asking the graphics, so `checkMipFiltering` sees
    // uncompressed ones only.
    if (levels >= 2) {
        const std::string reason =
            traits.compressed ? "a compressed picture's levels are compressed with it, never made from its first "
                                "here; ship its levels with it"
                              : checkMipFiltering(context, traits.format, picture->name);
        if (!reason.empty()) {
            reportError(context, "A picture with mip levels was refused: " + reason + ".");
            return {};
        }
        // Goes with the TRANSFER_SRC bit below; a picture of one level has neither.
        picture->copyable = true;
        picture->levelsMade = true;
        usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    }

    if (!context.makeImage(*picture, usage, MemoryKind::Device))
        return {};

    // A row of a compressed picture is a row of blocks four texels high: a height of 10 makes (10
    // + 3) / 4 = 3 rows.
    const uint64_t rows = traits.compressed ? (uint64_t{desc.height} + 3) / 4 : desc.height;
    // The layers are expected one after another in `bytes`, with no gap between them. With 3
    // layers of 256 rows, 768 rows are copied and layer 2 begins at row 512.
    const uint64_t copiedRows = rows * desc.layers;
    // A film makes a picture of one size every frame: its staging buffer is kept for the next.
    const uint64_t stagingSize = copiedRows * packedRow;
    BufferAllocation staging;
    // Once taken, the buffer must be either given back or destroyed on each way out below.
    if (!context.staging.take(context, stagingSize, "Staging for a picture", staging))
        return {};
    auto* packed = static_cast<uint8_t*>(staging.block.mapped);
    const auto* given = static_cast<const uint8_t*>(bytes);
    // Reads at the caller's stride and writes at the packed one. With `rowBytes` 256 and a packed
    // row of 48, row 2 is read at byte 512 and written at 96. Of the last row only the packed part
    // is read, so its padding need not exist.
    for (uint64_t i = 0; i < copiedRows; ++i)
        std::memcpy(packed + i * packedRow, given + i * rowBytes, packedRow);

    const Picture* target = picture.picture.get();
    const VkBuffer source = staging.buffer;
    const orv::TextureDescription* description = &picture->description;
    const uint64_t laterUses = everyUseStages(context.capabilities);
    const bool ran = submitOnce(
        context,
        [target, source, description, laterUses](VkCommandBuffer commands) {
            // Both the copy and the blit stage are named because level 0 is filled by a copy and
            // the others by blits, while this one barrier prepares them all.
            VkImageMemoryBarrier2 before = wholePictureBarrier(*target);
            before.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
            before.dstStageMask = VK_PIPELINE_STAGE_2_COPY_BIT | VK_PIPELINE_STAGE_2_BLIT_BIT;
            before.dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
            before.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            before.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            recordBarrier(commands, before);

            // The row length and image height left at zero tell Vulkan that the buffer is tightly
            // packed, which is why the rows were closed up above. Staging rows with padding would
            // need both set.
            VkBufferImageCopy region{};
            region.imageSubresource = {target->aspect, 0, 0, target->layers};
            // The extent is in texels even for a compressed format. A width of 10 is allowed
            // although the buffer holds 3 whole blocks, because it reaches the edge of the level.
            region.imageExtent = {description->width, description->height, 1};
            vk.CmdCopyBufferToImage(commands, source, target->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);

            // Must stand between the copy and the last barrier: it reads level 0 and expects every
            // level in TRANSFER_DST_OPTIMAL. It leaves them there, so one barrier can then move
            // the whole picture.
            recordMipChain(commands, *target);

            VkImageMemoryBarrier2 after = wholePictureBarrier(*target);
            after.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT | VK_PIPELINE_STAGE_2_BLIT_BIT;
            after.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
            after.dstStageMask = laterUses;
            // Reads only, unlike a volume's: nothing writes the picture after its upload, and the
            // read-only layout below fits that.
            after.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT;
            after.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            after.newLayout = VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL;
            recordBarrier(commands, after);
        },
        "Uploading a picture");
    // The submission has ended either way: the staging buffer is kept after a copy that ran, and
    // goes after one that failed, with whatever the failure left behind.
    if (!ran) {
        destroyBuffer(context, staging);
        return {};
    }
    // Given back only now that the copy has ended, since the next taker will write over its bytes.
    context.staging.give(context, stagingSize, staging);

    // Matches the barrier that ended the recording: read-only layout, upload already visible to
    // the later stages, no write left to flush. The next use can go by this record instead of
    // starting from an undefined layout, which would allow the contents to be dropped.
    picture->tracking = {VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL, laterUses, 0, laterUses, VK_ACCESS_2_MEMORY_READ_BIT};
    return makeVulkanTexture(std::move(picture.picture));
}

} // namespace orv::vulkan::detail
