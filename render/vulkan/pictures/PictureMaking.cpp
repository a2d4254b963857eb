// The one routine that gives a picture its image, memory and views.

#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/driver/VulkanResults.h"

#include <algorithm>

namespace orv::vulkan::detail {

namespace {

// Why the graphics cannot make the image, or nothing. Layers and samples are the makers' business.
std::string limitReason(VulkanContext& context, const Picture& picture, VkImageType type, VkImageUsageFlags usage) {
    // The answer holds for one combination of format, type, tiling and usage, so the usage passed
    // here must be the one the image is then created with.
    VkImageFormatProperties limits{};
    if (vk.GetPhysicalDeviceImageFormatProperties(context.physicalDevice, static_cast<VkFormat>(picture.vkFormat),
                                                  type, VK_IMAGE_TILING_OPTIMAL, usage, 0, &limits) != VK_SUCCESS)
        return " (that format is not offered so)";
    if (picture.levels > limits.maxMipLevels)
        return " with " + std::to_string(picture.levels) + " levels (at most " + std::to_string(limits.maxMipLevels) +
               ")";
    const orv::TextureDescription& d = picture.description;
    const bool volume = type == VK_IMAGE_TYPE_3D;
    // Depth is compared for a volume only; a flat picture's image is created with a depth of 1
    // whatever its description says.
    if (d.width > limits.maxExtent.width || d.height > limits.maxExtent.height ||
        (volume && d.depth > limits.maxExtent.depth))
        return " (at most " + std::to_string(limits.maxExtent.width) + " by " + std::to_string(limits.maxExtent.height) +
               (volume ? " by " + std::to_string(limits.maxExtent.depth) : std::string()) + ")";
    return {};
}

} // namespace

// Goes through limits, image, memory, binding, views and name in that order. A failed step returns
// false at once and leaves what was already made in the record, so after a failure the caller must
// still end the picture with `destroyPicture`.
bool VulkanContext::makeImage(Picture& picture, VkImageUsageFlags usage, MemoryKind kind) {
    // A depth of 0 or 1 gives a flat picture; a volume starts at 2.
    const bool volume = picture.description.depth >= 2;
    const VkImageType type = volume ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    const VkFormat format = static_cast<VkFormat>(picture.vkFormat);

    if (std::string reason = limitReason(*this, picture, type, usage); !reason.empty()) {
        reportError(*this, capabilities.name + " cannot make a " + picture.name + " for " +
                               (picture.target ? "drawing into" : "reading") + reason +
                               ".  The effect that needed it cannot be drawn on these graphics.");
        return false;
    }

    // Zero layers, and zero samples below, count as one, because Vulkan accepts no image with none
    // of either.
    const uint32_t layers = std::max(picture.layers, 1u);
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = type;
    info.format = format;
    info.extent = {picture.description.width, picture.description.height, volume ? picture.description.depth : 1};
    info.mipLevels = picture.levels;
    info.arrayLayers = layers;
    info.samples = static_cast<VkSampleCountFlagBits>(std::max(picture.description.samples, 1u));
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // A failed creation puts the handle back to null, so that the later `destroyPicture` skips it.
    if (!checkResult(vk.CreateImage(device, &info, nullptr, &picture.image), "Making a " + picture.name)) {
        picture.image = VK_NULL_HANDLE;
        return false;
    }

    VkMemoryRequirements requirements{};
    vk.GetImageMemoryRequirements(device, picture.image, &requirements);
    // The size and memory types are known only once the image exists, and the memory must be bound
    // before a view can be made of it.
    if (!allocateMemory(*this, requirements, kind, picture.memory, "A " + picture.name))
        return false;
    if (!checkResult(vk.BindImageMemory(device, picture.image, picture.memory.memory, 0),
                     "Binding the memory of a " + picture.name))
        return false;

    VkImageViewCreateInfo viewInfo{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    viewInfo.image = picture.image;
    // Six layers, for example, give a 2D array view of six, one layer gives a plain 2D view, and a
    // volume is viewed as 3D.
    viewInfo.viewType = volume ? VK_IMAGE_VIEW_TYPE_3D : layers >= 2 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = format;
    // This view stops at level 0 because a view used as an attachment may hold one level only.
    viewInfo.subresourceRange = {picture.aspect, 0, 1, 0, layers};
    if (!checkResult(vk.CreateImageView(device, &viewInfo, nullptr, &picture.view),
                     "Making a view of a " + picture.name)) {
        picture.view = VK_NULL_HANDLE;
        return false;
    }

    // A target that is merely drawn into gets no second view. The create record is reused with
    // just its level count changed, so both views agree in type, format, aspect and layers.
    if (picture.levels >= 2 && (usage & (VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT)) != 0) {
        viewInfo.subresourceRange.levelCount = picture.levels;
        if (!checkResult(vk.CreateImageView(device, &viewInfo, nullptr, &picture.levelsView),
                         "Making a view of every level of a " + picture.name)) {
            picture.levelsView = VK_NULL_HANDLE;
            return false;
        }
    }

    nameObject(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<uint64_t>(picture.image), picture.name);
    return true;
}

} // namespace orv::vulkan::detail
