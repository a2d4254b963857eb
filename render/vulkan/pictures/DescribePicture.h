#pragma once
// A picture in words for names and messages: "1920 by 1080 RGBA16Float". Layers, levels and
// samples are left to the caller.

#include "render/TextureDescription.h"

#include <string>

namespace orv::vulkan::detail {

// The width, " by ", the height, a blank and the format's name (empty past the table). Any thread.
std::string describePicture(const orv::TextureDescription& description);

} // namespace orv::vulkan::detail
