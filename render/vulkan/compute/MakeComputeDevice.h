#pragma once
// The making of the compute device for a render device of this back end. The application makes it
// once at start-up, attaches it with VulkanDevice::attachCompute, detaches it at shutdown and only
// then destroys it. Called on the thread that sets the device up.

#include "render/vulkan/device/ComputeDevice.h"

#include <memory>
#include <string>

namespace orv::vulkan {

class VulkanDevice;

// The compute device over `device`, its kernels read from `shaderFolder`; null with `error` set
// for a device this back end did not make.
std::unique_ptr<ComputeDevice> makeComputeDevice(VulkanDevice& device, std::string shaderFolder, std::string& error);

} // namespace orv::vulkan
