/*
 * Puts a picture's width, height and format name into one text, so 1920 by 1080 RGBA16Float reads
 * exactly so.
 */
#include "render/vulkan/pictures/DescribePicture.h"

#include "render/PixelFormat.h"

namespace orv::vulkan::detail {

std::string describePicture(const orv::TextureDescription& description) {
    return std::to_string(description.width) + " by " + std::to_string(description.height) + " " +
           orv::pixelFormatName(description.format);
}

} // namespace orv::vulkan::detail
