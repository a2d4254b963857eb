// Storage targets: stored colour pictures that kernels write in place and passes then read.

#include "render/vulkan/compute/VulkanComputeDevice.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/memory/MemoryKind.h"
#include "render/vulkan/pictures/FormatTraits.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/pictures/VulkanRenderTarget.h"

namespace orv::vulkan::detail {

namespace {

// Sampled, storage, colour attachment, transfer destination and storage writes without a format.
constexpr VkFormatFeatureFlags2 kKernelTargetFeatures =
    VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_2_STORAGE_IMAGE_BIT |
    VK_FORMAT_FEATURE_2_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_2_TRANSFER_DST_BIT |
    VK_FORMAT_FEATURE_2_STORAGE_WRITE_WITHOUT_FORMAT_BIT;

// Kernels write through the storage use, while passes sample the picture or draw into it; the
// transfer uses allow copies in both directions.
constexpr VkImageUsageFlags kKernelTargetUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                                 VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT |
                                                 VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;

// A picture not handed to its owner yet: destroyed with whatever it made unless released.
struct Underway {
    // Moving the pointer out leaves it null, which is how a picture is released: the destructor
    // then finds nothing to destroy.
    std::unique_ptr<Picture> picture;
    ~Underway() {
        if (picture)
            destroyPicture(*picture);
    }
};

} // namespace

// One level needs no level check, so this goes straight to the shared maker, while the mipped
// variant checks its count first.
std::shared_ptr<orv::RenderTarget> VulkanComputeDevice::createStorageTarget(const orv::TextureDescription& desc) {
    return makeStorageTarget(desc, 1);
}

std::shared_ptr<orv::RenderTarget> VulkanComputeDevice::createMippedStorageTarget(const orv::TextureDescription& desc,
                                                                                  uint32_t mipLevels) {
    std::string reason;
    // Zero means refused, with the reason filled in; any other result is the count to build, and
    // it is this value that is passed on, not the caller's.
    const uint32_t levels = checkMipLevels({desc.width, desc.height}, mipLevels, reason);
    if (levels == 0) {
        reportError(*shared_->context, "A target kernels write, with mip levels, was refused: " + reason +
                                           ".  This is a fault in the program.");
        return nullptr;
    }
    return makeStorageTarget(desc, levels);
}

std::shared_ptr<orv::RenderTarget> VulkanComputeDevice::makeStorageTarget(const orv::TextureDescription& desc,
                                                                          uint32_t levels) {
    VulkanContext& context = *shared_->context;
    // An empty side or a lost device gives null without a report, as for storage buffers.
    if (desc.width == 0 || desc.height == 0 || context.lost.load())
        return nullptr;
    if (desc.tileOnly) {
        reportError(context, "A target kernels write was asked to live only in the tiles; a kernel reads and writes "
                             "its target in place, so it must be stored.  This is a fault in the program.");
        return nullptr;
    }

    const FormatTraits traits = formatTraits(desc.format);
    // The aspects must be colour exactly, so a format with depth, stencil or both is refused here,
    // before the graphics are asked anything about it.
    if (traits.format == VK_FORMAT_UNDEFINED || traits.compressed || traits.aspects != VK_IMAGE_ASPECT_COLOR_BIT) {
        reportError(context, "A target kernels write was asked for in " + std::string(traits.name) +
                                 ", which no kernel writes (a compressed, depth or stencil format).  This is a fault "
                                 "in the program.");
        return nullptr;
    }

    // The 64-bit feature flags come only through this chained structure: the bit for storage
    // writes without a format lies beyond the 32 bits of the older flags.
    VkFormatProperties3 features{VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3};
    VkFormatProperties2 properties{VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_2};
    properties.pNext = &features;
    vk.GetPhysicalDeviceFormatProperties2(context.physicalDevice, traits.format, &properties);
    // Comparing with the whole mask demands each feature together. A format that can be sampled
    // and stored but not written without a format is still refused.
    if ((features.optimalTilingFeatures & kKernelTargetFeatures) != kKernelTargetFeatures) {
        reportError(context, context.capabilities.name + " cannot write a picture in " + traits.name +
                                 " from a kernel (its format's storage features), so the target was refused.  The "
                                 "effect that needed it cannot run its kernels on these graphics as written: a format "
                                 "these graphics write (RGBA16Float, RGBA32Float, R32Float are written by every one "
                                 "we test) is the remedy.");
        return nullptr;
    }

    // From here on each early return destroys the picture through this holder, so the refusals
    // below need no cleanup of their own.
    Underway made{std::unique_ptr<Picture>(newPicture(&context, desc))};
    Picture& picture = *made.picture;
    picture.target = true;
    picture.sampled = true;
    picture.copyable = true;
    picture.aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    picture.vkFormat = traits.format;
    picture.levels = levels;
    picture.layers = 1;
    // The number comes from the counter that storage buffers also use. A 256 by 128 target with 9
    // levels is named "storage target 5, 256 by 128", then its format, then ", 9 levels".
    picture.name = "storage target " + std::to_string(shared_->nextNumber()) + ", " + std::to_string(desc.width) +
                   " by " + std::to_string(desc.height) + " " + traits.name;
    // The filtering check applies from two levels up, so a format that fails it can still be used
    // for a target of one level.
    if (levels >= 2) {
        picture.name += ", " + std::to_string(levels) + " levels";
        std::string reason = checkMipFiltering(context, traits.format, picture.name);
        if (!reason.empty()) {
            reportError(context, "A target kernels write, with mip levels, was refused: " + reason + ".");
            return nullptr;
        }
        picture.levelsMade = true;
    }
    // This comes after the fields are set because the image is made from the picture's
    // description: format, levels, layers and name must be final by now. On failure the holder
    // destroys whatever was made.
    if (!context.makeImage(picture, kKernelTargetUsage, MemoryKind::Device))
        return nullptr;
    // The move empties the holder and hands the picture to the render target, so the reference
    // taken above must not be used after it.
    return makeVulkanRenderTarget(std::move(made.picture));
}

} // namespace orv::vulkan::detail
