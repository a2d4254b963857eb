/*
 * Creates and destroys picture records with their Vulkan handles, makes single-level views on
 * demand, and records the barriers and blits that fill a mip chain. A picture keeps a pointer to
 * its context, which destruction and view making go through, so the context must outlive it. Mip
 * recording builds on the barrier helpers: one fills in the image and range, the caller adds
 * stages, accesses and layouts, and another records the result. Whether a format can be filtered
 * is a separate check that the recording does not repeat.
 */
#include "render/vulkan/pictures/Picture.h"

#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"

#include <algorithm>

namespace orv::vulkan::detail {

namespace {

// Clears the caller's handle as well, so a second call on the same view does nothing.
void destroyView(VulkanContext& context, VkImageView& view) {
    if (view != VK_NULL_HANDLE)
        vk.DestroyImageView(context.device, view, nullptr);
    view = VK_NULL_HANDLE;
}

// Halves by shifting and stops at 1, since a blit needs a non-empty extent: a side of 5 gives 5,
// 2, 1 and again 1 at level 3. The level must be below 32.
int32_t halved(uint32_t size, uint32_t level) {
    return static_cast<int32_t>(std::max(size >> level, 1u));
}

} // namespace

// Sets only the context and the description; image, views and memory are left for the caller to
// fill. The record comes from new, and destroyPicture does not delete it.
Picture* newPicture(VulkanContext* context, const orv::TextureDescription& description) {
    Picture* picture = new Picture;
    picture->context = context;
    picture->description = description;
    return picture;
}

// Views go before the image they look at, and the image before the memory behind it. The record
// itself survives with its handles cleared.
void destroyPicture(Picture& picture) {
    VulkanContext& context = *picture.context;
    destroyView(context, picture.view);
    destroyView(context, picture.levelsView);
    for (VkImageView& view : picture.levelViews)
        destroyView(context, view);
    // An image the picture does not own is left alive; only the handle to it is dropped.
    if (picture.image != VK_NULL_HANDLE && picture.owned)
        vk.DestroyImage(context.device, picture.image, nullptr);
    picture.image = VK_NULL_HANDLE;
    freeMemory(context, picture.memory);
    picture.levelViews.clear();
    picture.name.clear();
}

// Gives null for a level past the end, a volume, a layered picture or one without an image. Views
// are made on first use and kept until destroyPicture, so callers must not destroy them. The cache
// is changed without a lock.
VkImageView Picture::levelView(uint32_t level) {
    if (level >= levels || description.depth > 1 || layers > 1 || image == VK_NULL_HANDLE)
        return VK_NULL_HANDLE;
    if (level == 0)
        return view;
    if (levelViews.size() < levels)
        levelViews.resize(levels, VK_NULL_HANDLE);
    if (levelViews[level] != VK_NULL_HANDLE)
        return levelViews[level];

    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = static_cast<VkFormat>(vkFormat);
    info.subresourceRange = {aspect, level, 1, 0, 1};
    VkImageView made = VK_NULL_HANDLE;
    // On failure the slot stays null, so the next call for this level tries again.
    if (!context->checkResult(vk.CreateImageView(context->device, &info, nullptr, &made),
                              "Making a view of level " + std::to_string(level) + " of a " + name))
        return VK_NULL_HANDLE;
    levelViews[level] = made;
    return made;
}

// Returns an empty text when the format can be blitted from, blitted to and linearly filtered with
// optimal tiling, otherwise the message to report.
std::string checkMipFiltering(VulkanContext& context, VkFormat format, const std::string& pictureName) {
    VkFormatProperties3 features{VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3};
    VkFormatProperties2 properties{VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_2};
    properties.pNext = &features;
    vk.GetPhysicalDeviceFormatProperties2(context.physicalDevice, format, &properties);
    constexpr VkFormatFeatureFlags2 needed = VK_FORMAT_FEATURE_2_BLIT_SRC_BIT | VK_FORMAT_FEATURE_2_BLIT_DST_BIT |
                                             VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    if ((features.optimalTilingFeatures & needed) == needed)
        return {};
    return context.capabilities.name + " cannot filter " + pictureName +
           " from one level to the next (its format's blit and linear-filter features), as the Metal framework's "
           "generateMipmaps also needs a format it can filter; a format these graphics filter (RGBA16Float is "
           "filtered by every graphics card Vulkan allows) is the remedy";
}

// Expects every level in TRANSFER_DST_OPTIMAL with level 0 already written, and leaves them all in
// that layout again. Only layer 0 is filled.
void recordMipChain(VkCommandBuffer commands, const Picture& picture) {
    if (picture.levels < 2)
        return;
    const orv::TextureDescription& d = picture.description;
    const uint32_t depth = std::max(d.depth, 1u);
    for (uint32_t i = 1; i < picture.levels; ++i) {
        // Level i - 1 was just written, by the caller or by the previous blit, so that write must
        // finish and the layout change before it is read as the source.
        VkImageMemoryBarrier2 b = pictureBarrier(picture, i - 1, 1);
        b.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT | VK_PIPELINE_STAGE_2_BLIT_BIT;
        b.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
        b.dstStageMask = VK_PIPELINE_STAGE_2_BLIT_BIT;
        b.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
        b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        recordBarrier(commands, b);

        VkImageBlit2 region{VK_STRUCTURE_TYPE_IMAGE_BLIT_2};
        region.srcSubresource = {picture.aspect, i - 1, 0, 1};
        region.srcOffsets[1] = {halved(d.width, i - 1), halved(d.height, i - 1), halved(depth, i - 1)};
        region.dstSubresource = {picture.aspect, i, 0, 1};
        region.dstOffsets[1] = {halved(d.width, i), halved(d.height, i), halved(depth, i)};
        VkBlitImageInfo2 blit{VK_STRUCTURE_TYPE_BLIT_IMAGE_INFO_2};
        blit.srcImage = picture.image;
        blit.srcImageLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        blit.dstImage = picture.image;
        blit.dstImageLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        blit.regionCount = 1;
        blit.pRegions = &region;
        blit.filter = VK_FILTER_LINEAR;
        vk.CmdBlitImage2(commands, &blit);
    }
    // With 5 levels the loop turned levels 0 to 3 into sources and left level 4 a destination, so
    // only the first levels - 1 are turned back.
    VkImageMemoryBarrier2 back = pictureBarrier(picture, 0, picture.levels - 1);
    back.srcStageMask = VK_PIPELINE_STAGE_2_BLIT_BIT;
    back.dstStageMask = VK_PIPELINE_STAGE_2_COPY_BIT | VK_PIPELINE_STAGE_2_BLIT_BIT;
    back.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    back.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    recordBarrier(commands, back);
}

// Stages, accesses and layouts stay zero for the caller to set; an oldLayout left at zero means
// UNDEFINED, which lets Vulkan discard the contents.
VkImageMemoryBarrier2 pictureBarrier(const Picture& picture, uint32_t baseLevel, uint32_t levelCount,
                                     uint32_t layerCount) {
    VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = picture.image;
    b.subresourceRange = {picture.aspect, baseLevel, levelCount, 0, layerCount};
    return b;
}

// A layer count of 0 is raised to 1, because a barrier's range may not be empty.
VkImageMemoryBarrier2 wholePictureBarrier(const Picture& picture) {
    return pictureBarrier(picture, 0, picture.levels, std::max(picture.layers, 1u));
}

void recordBarrier(VkCommandBuffer commands, const VkImageMemoryBarrier2& barrier) {
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    vk.CmdPipelineBarrier2(commands, &dependency);
}

} // namespace orv::vulkan::detail
