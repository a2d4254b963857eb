#pragma once
// The description of each of the context's fixed samplers.

#include "render/vulkan/context/SamplerKind.h"
#include "render/vulkan/driver/VulkanCompat.h"

namespace orv::vulkan::detail {

// The base (linear, clamp to edge, first level only, transparent black border) changed by the
// kind's row. `anisotropy` is whether the card filters anisotropically.
VkSamplerCreateInfo samplerInfo(SamplerKind kind, bool anisotropy);

} // namespace orv::vulkan::detail
