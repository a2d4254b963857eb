#pragma once
// The one table from a portable pixel format to what Vulkan needs of it: the Vulkan format, the
// bytes and pixels of one block, the image aspects, and whether it is block-compressed. Every
// lookup is bounded: a number past the table gives an empty row, never a read past its end.
// Inline so that the picture and pipeline makers can look up many rows cheaply.

#include "render/PixelFormat.h"

#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>

namespace orv::vulkan::detail {

struct FormatTraits {
    VkFormat format = VK_FORMAT_UNDEFINED;
    uint32_t bytesPerBlock = 0;
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
    uint32_t aspects = 0; // VkImageAspectFlags
    bool compressed = false;
    const char* name = ""; // a static text, never null
};

namespace formats {
inline constexpr uint32_t kColour = VK_IMAGE_ASPECT_COLOR_BIT;
inline constexpr uint32_t kDepth = VK_IMAGE_ASPECT_DEPTH_BIT;
inline constexpr uint32_t kStencil = VK_IMAGE_ASPECT_STENCIL_BIT;

constexpr FormatTraits row(PixelFormat f, VkFormat vk, uint32_t bytes, uint32_t block,
                           uint32_t aspects, bool compressed) {
    return {vk, bytes, block, block, aspects, compressed,
            orv::detail::kPixelFormatNames[static_cast<uint8_t>(f)]};
}

// Indexed by the format's number.
inline constexpr FormatTraits kTable[kPixelFormatCount] = {
    row(PixelFormat::RGBA16Float, VK_FORMAT_R16G16B16A16_SFLOAT, 8, 1, kColour, false),
    row(PixelFormat::BGRA8Unorm, VK_FORMAT_B8G8R8A8_UNORM, 4, 1, kColour, false),
    row(PixelFormat::Depth32Float, VK_FORMAT_D32_SFLOAT, 4, 1, kDepth, false),
    row(PixelFormat::R8Unorm, VK_FORMAT_R8_UNORM, 1, 1, kColour, false),
    row(PixelFormat::RGBA32Float, VK_FORMAT_R32G32B32A32_SFLOAT, 16, 1, kColour, false),
    row(PixelFormat::Stencil8, VK_FORMAT_S8_UINT, 1, 1, kStencil, false),
    row(PixelFormat::R16Float, VK_FORMAT_R16_SFLOAT, 2, 1, kColour, false),
    row(PixelFormat::ASTC4x4sRGB, VK_FORMAT_ASTC_4x4_SRGB_BLOCK, 16, 4, kColour, true),
    row(PixelFormat::ASTC4x4HDR, VK_FORMAT_ASTC_4x4_SFLOAT_BLOCK, 16, 4, kColour, true),
    row(PixelFormat::Depth16Unorm, VK_FORMAT_D16_UNORM, 2, 1, kDepth, false),
    row(PixelFormat::R32Float, VK_FORMAT_R32_SFLOAT, 4, 1, kColour, false),
    row(PixelFormat::RGBA8sRGB, VK_FORMAT_R8G8B8A8_SRGB, 4, 1, kColour, false),
    row(PixelFormat::R16Uint, VK_FORMAT_R16_UINT, 2, 1, kColour, false),
    row(PixelFormat::RG16Float, VK_FORMAT_R16G16_SFLOAT, 4, 1, kColour, false),
    row(PixelFormat::RGBA8Unorm, VK_FORMAT_R8G8B8A8_UNORM, 4, 1, kColour, false),
    // Counted as 8 bytes a pixel: the depth word and the stencil byte padded to a second word.
    row(PixelFormat::Depth32FloatStencil8, VK_FORMAT_D32_SFLOAT_S8_UINT, 8, 1, kDepth | kStencil,
        false),
    row(PixelFormat::R32Uint, VK_FORMAT_R32_UINT, 4, 1, kColour, false),
    row(PixelFormat::R8Uint, VK_FORMAT_R8_UINT, 1, 1, kColour, false),
    // Red in the low 10 bits: Vulkan's A2B10G10R10 order.
    row(PixelFormat::RGB10A2Unorm, VK_FORMAT_A2B10G10R10_UNORM_PACK32, 4, 1, kColour, false),
};
} // namespace formats

// The format's row, or the empty row (VK_FORMAT_UNDEFINED, 0 bytes, block 1 x 1, no aspects, the
// empty name) for a number past the table. May be called from any thread.
inline FormatTraits formatTraits(PixelFormat format) {
    const auto index = static_cast<uint8_t>(format);
    if (index >= kPixelFormatCount) return {};
    return formats::kTable[index];
}

} // namespace orv::vulkan::detail
