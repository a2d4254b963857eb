/*
 * Checks two pure rules that need no device: how many mip levels a picture gets for the number
 * asked, and how a description is put into words.
 */
#include "render/PixelFormat.h"
#include "render/vulkan/pictures/DescribePicture.h"
#include "render/vulkan/pictures/Picture.h"

#include <gtest/gtest.h>

namespace {

using orv::vulkan::detail::checkMipLevels;

// A whole chain halves the longer side down to 1, rounding down: 5 by 3 goes 5, 2, 1 and has 3
// levels, while 256 by 100 has 9. A count within the chain is returned as asked. Refusals return 0
// and fill `error`, which otherwise stays empty.
TEST(PictureRules, LevelCounts) {
    struct Case {
        uint32_t width, height, asked, levels;
        const char* error;
    };
    const Case cases[] = {
        {0, 5, 0, 0, "a picture with no width or no height has no levels"},
        {5, 0, 1, 0, "a picture with no width or no height has no levels"},
        {1, 1, orv::kWholeChain, 1, ""},
        {2, 1, orv::kWholeChain, 2, ""},
        {5, 3, orv::kWholeChain, 3, ""},
        {256, 100, orv::kWholeChain, 9, ""},
        {256, 100, 9, 9, ""},
        {256, 100, 4, 4, ""},
        {1024, 512, orv::kWholeChain, 11, ""},
        {256, 100, 10, 0,
         "a picture of 256 by 100 has 9 levels down to 1 by 1, and 10 were asked for; ask for kWholeChain, or 9 or "
         "fewer"},
        {1024, 1024, 12, 0,
         "a picture of 1024 by 1024 has 11 levels down to 1 by 1, and 12 were asked for; ask for kWholeChain, or 11 "
         "or fewer"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(checkMipLevels({c.width, c.height}, c.asked, error), c.levels) << c.width << "x" << c.height;
        EXPECT_EQ(error, c.error) << c.width << "x" << c.height;
    }
}

TEST(PictureRules, DescriptionInWords) {
    orv::TextureDescription d;
    d.width = 1920;
    d.height = 1080;
    d.layers = 3;
    d.mipLevels = 4;
    // Layers, levels and samples are set to show that they stay out of the words.
    d.samples = 4;
    EXPECT_EQ(orv::vulkan::detail::describePicture(d), "1920 by 1080 RGBA16Float");
    d.format = orv::PixelFormat::ASTC4x4sRGB;
    EXPECT_EQ(orv::vulkan::detail::describePicture(d), "1920 by 1080 ASTC4x4sRGB");
    // 19 is one past the last known format, whose name is empty, so the text ends in a space.
    d.format = orv::PixelFormat{19};
    EXPECT_EQ(orv::vulkan::detail::describePicture(d), "1920 by 1080 ");
}

} // namespace
