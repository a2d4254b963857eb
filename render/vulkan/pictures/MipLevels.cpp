// The level-count rule, apart from the picture making so that it can be used without graphics.

#include "render/vulkan/pictures/Picture.h"

#include <algorithm>
#include <bit>

namespace orv::vulkan::detail {

uint32_t checkMipLevels(orv::PixelSize size, uint32_t asked, std::string& error) {
    if (size.width == 0 || size.height == 0) {
        error = "a picture with no width or no height has no levels";
        return 0;
    }
    // 1 + floor(log2(largest side))
    const uint32_t full = static_cast<uint32_t>(std::bit_width(std::max(size.width, size.height)));
    if (asked == orv::kWholeChain)
        return full;
    if (asked <= full)
        return asked;
    error = "a picture of " + std::to_string(size.width) + " by " + std::to_string(size.height) + " has " +
            std::to_string(full) + " levels down to 1 by 1, and " + std::to_string(asked) +
            " were asked for; ask for kWholeChain, or " + std::to_string(full) + " or fewer";
    return 0;
}

} // namespace orv::vulkan::detail
