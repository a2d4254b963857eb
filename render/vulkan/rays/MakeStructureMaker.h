#pragma once
// The making of the structure maker for a render device of this back end. The application makes
// it once at start-up and attaches it with VulkanDevice::attachStructures (before it makes the
// compute device), detaches it at shutdown (after the compute device) and only then destroys it.
// Called on the thread that sets the device up; the maker itself may be used from any thread that
// makes scenes.

#include "render/vulkan/device/StructureMaker.h"

#include <memory>

namespace orv::vulkan {

class VulkanDevice;

// The maker for `device`, its counter of structures at 0.
std::unique_ptr<StructureMaker> makeStructureMaker(VulkanDevice& device);

} // namespace orv::vulkan
