// The format table against the numbers it promises and against Vulkan's own format registry
// (the block sizes, extents, components and compression that the Vulkan headers carry).
#include "render/vulkan/pictures/FormatTraits.h"

#include <vulkan/vulkan_format_traits.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

using orv::PixelFormat;
using orv::vulkan::detail::formatTraits;

struct Row {
    uint8_t value;
    const char* name;
    int32_t vkFormat;
    uint32_t bytes;
    uint32_t block;
    uint32_t aspects;
    bool compressed;
};

// Written out as plain numbers, so that a wrong enumerator in the table shows.
const Row kRows[] = {
    {0, "RGBA16Float", 97, 8, 1, 1, false},
    {1, "BGRA8Unorm", 44, 4, 1, 1, false},
    {2, "Depth32Float", 126, 4, 1, 2, false},
    {3, "R8Unorm", 9, 1, 1, 1, false},
    {4, "RGBA32Float", 109, 16, 1, 1, false},
    {5, "Stencil8", 127, 1, 1, 4, false},
    {6, "R16Float", 76, 2, 1, 1, false},
    {7, "ASTC4x4sRGB", 158, 16, 4, 1, true},
    {8, "ASTC4x4HDR", 1000066000, 16, 4, 1, true},
    {9, "Depth16Unorm", 124, 2, 1, 2, false},
    {10, "R32Float", 100, 4, 1, 1, false},
    {11, "RGBA8sRGB", 43, 4, 1, 1, false},
    {12, "R16Uint", 74, 2, 1, 1, false},
    {13, "RG16Float", 83, 4, 1, 1, false},
    {14, "RGBA8Unorm", 37, 4, 1, 1, false},
    {15, "Depth32FloatStencil8", 130, 8, 1, 6, false},
    {16, "R32Uint", 98, 4, 1, 1, false},
    {17, "R8Uint", 13, 1, 1, 1, false},
    {18, "RGB10A2Unorm", 64, 4, 1, 1, false},
};

TEST(PixelFormats, EveryRowHoldsItsNumbers) {
    ASSERT_EQ(std::size(kRows), orv::kPixelFormatCount);
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const auto format = static_cast<PixelFormat>(row.value);
        const auto t = formatTraits(format);
        EXPECT_EQ(static_cast<int32_t>(t.format), row.vkFormat);
        EXPECT_EQ(t.bytesPerBlock, row.bytes);
        EXPECT_EQ(t.blockWidth, row.block);
        EXPECT_EQ(t.blockHeight, row.block);
        EXPECT_EQ(t.aspects, row.aspects);
        EXPECT_EQ(t.compressed, row.compressed);
        ASSERT_NE(t.name, nullptr);
        EXPECT_STREQ(t.name, row.name);
        EXPECT_EQ(orv::pixelFormatName(format), row.name);
    }
}

// Vulkan's registry is an independent source for every size, block and aspect.
TEST(PixelFormats, RowsAgreeWithVulkansRegistry) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const auto t = formatTraits(static_cast<PixelFormat>(row.value));
        const auto vk = static_cast<vk::Format>(t.format);

        const auto extent = vk::blockExtent(vk);
        EXPECT_EQ(t.blockWidth, extent[0]);
        EXPECT_EQ(t.blockHeight, extent[1]);
        EXPECT_EQ(extent[2], 1u);
        EXPECT_EQ(t.compressed, vk::isCompressed(vk));
        if (t.format == VK_FORMAT_D32_SFLOAT_S8_UINT) {
            // The registry counts the packed 5 bytes; the table counts the depth word and the
            // stencil byte each padded to a word, as pictures of it are laid out.
            EXPECT_EQ(vk::blockSize(vk), 5u);
            EXPECT_EQ(t.bytesPerBlock, 8u);
        } else {
            EXPECT_EQ(t.bytesPerBlock, vk::blockSize(vk));
        }

        uint32_t aspects = 0;
        for (uint8_t c = 0; c < vk::componentCount(vk); ++c) {
            const std::string component = vk::componentName(vk, c);
            if (component == "D") aspects |= VK_IMAGE_ASPECT_DEPTH_BIT;
            else if (component == "S") aspects |= VK_IMAGE_ASPECT_STENCIL_BIT;
            else aspects |= VK_IMAGE_ASPECT_COLOR_BIT;
        }
        EXPECT_EQ(t.aspects, aspects);
    }
}

TEST(PixelFormats, NumbersPastTheTableGiveTheEmptyRow) {
    for (int value : {19, 20, 127, 128, 254, 255}) {
        SCOPED_TRACE(value);
        const auto format = static_cast<PixelFormat>(value);
        const auto t = formatTraits(format);
        EXPECT_EQ(t.format, VK_FORMAT_UNDEFINED);
        EXPECT_EQ(t.bytesPerBlock, 0u);
        EXPECT_EQ(t.blockWidth, 1u);
        EXPECT_EQ(t.blockHeight, 1u);
        EXPECT_EQ(t.aspects, 0u);
        EXPECT_FALSE(t.compressed);
        ASSERT_NE(t.name, nullptr);
        EXPECT_STREQ(t.name, "");
        EXPECT_EQ(orv::pixelFormatName(format), "");
    }
}

} // namespace
