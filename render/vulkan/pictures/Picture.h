#pragma once
// One picture on the graphics: a Vulkan image with its memory, its views and what the rest of the
// back end needs to know of it. Uploaded textures, render targets, volumes, storage targets and the
// swap chain's images are all pictures. Their makers decide the usage, format and flags, fill the
// record and call `VulkanContext::makeImage`; their owners end them with `destroyPicture`.
//
// Also here: the level-count rule, the check that the graphics can filter a format from one level
// to the next, and the recording of a mip chain by blits.

#include "render/PixelSize.h"
#include "render/TextureDescription.h"
#include "render/vulkan/memory/MemoryBlock.h"
#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::vulkan::detail {

struct VulkanContext;

// The frames' record of a picture's last use; kept by the frames.
struct PictureTracking {
    uint32_t layout = VK_IMAGE_LAYOUT_UNDEFINED; // VkImageLayout the picture is in
    uint64_t writeStages = 0; // VkPipelineStageFlags2 of the last write or layout change
    uint64_t writeAccess = 0; // VkAccessFlags2 of that write
    uint64_t readStages = 0;  // of the reads since
    uint64_t readAccess = 0;
};

struct Picture {
    VulkanContext* context = nullptr; // not owned
    orv::TextureDescription description;
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;       // level 0, every layer
    VkImageView levelsView = VK_NULL_HANDLE; // every level; only for sampled or kernel-written pictures of 2+ levels
    uint32_t levels = 1;
    uint32_t layers = 1;
    MemoryBlock memory;
    uint32_t vkFormat = 0; // VkFormat
    uint32_t aspect = 0;   // VkImageAspectFlags of its views and barriers
    bool owned = true;     // false for swap-chain images, which the swap chain owns
    bool target = false;   // passes draw into it or kernels write it
    bool sampled = false;
    bool copyable = false;    // made with TRANSFER_SRC: read-backs and level making need it
    bool readInPlace = false; // made with INPUT_ATTACHMENT (targets only)
    bool levelsMade = false;  // its further levels may be made from the first on the graphics
    std::string name;         // "target 3, 256 by 256 RGBA16Float" and the like
    PictureTracking tracking;
    std::vector<VkImageView> levelViews; // index = level; made on first use

    // A view of one level of a flat, single-layer picture; null for a level it does not have, for
    // a volume, a layered picture or one without an image, and when the view could not be made
    // (reported). Level 0 is `view`. Only on the thread that records frames: no lock.
    VkImageView levelView(uint32_t level);
};

// A new, empty picture (no Vulkan object yet); the caller owns it. Any thread.
Picture* newPicture(VulkanContext* context, const orv::TextureDescription& description);

// Destroys every view, the image when the picture owns it, and the memory; the record itself is
// freed by its owner. Null handles are skipped. Any thread, once nothing on the graphics uses it.
void destroyPicture(Picture& picture);

// The levels a picture of `size` gets when `asked` are asked for (kWholeChain: the whole chain);
// 0 with the reason in `error` when refused. Any thread.
uint32_t checkMipLevels(orv::PixelSize size, uint32_t asked, std::string& error);

// Why the graphics cannot make further levels of a picture of `format` from its first by linear
// blits; empty when they can. Any thread.
std::string checkMipFiltering(VulkanContext& context, VkFormat format, const std::string& pictureName);

// Records the making of every level from the one above, by linear blits. Expects level 0 to hold
// the picture and every level to be in TRANSFER_DST_OPTIMAL, and leaves every level there.
// Records nothing for a picture of one level.
void recordMipChain(VkCommandBuffer commands, const Picture& picture);

// A barrier over `levelCount` levels of the picture from `baseLevel` and its first `layerCount`
// layers, queue families ignored; the caller fills in the stages, accesses and layouts.
VkImageMemoryBarrier2 pictureBarrier(const Picture& picture, uint32_t baseLevel, uint32_t levelCount,
                                     uint32_t layerCount = 1);
// The same over every level and layer.
VkImageMemoryBarrier2 wholePictureBarrier(const Picture& picture);
// Records one image barrier.
void recordBarrier(VkCommandBuffer commands, const VkImageMemoryBarrier2& barrier);

} // namespace orv::vulkan::detail
