#pragma once
// The parts the application attaches to the render device at start-up and takes off at shutdown:
// the structure maker and the compute device. Without them ray-traced scenes and kernels are
// refused and the effects that ask go without. Main thread, at start-up and shutdown only.

#include "render/vulkan/device/ComputeDevice.h"
#include "render/vulkan/device/StructureMaker.h"
#include "render/vulkan/device/VulkanDevice.h"

#include <memory>
#include <string>

namespace zq::win {

struct DeviceParts {
    std::unique_ptr<orv::vulkan::StructureMaker> structures;
    std::unique_ptr<orv::vulkan::ComputeDevice> compute;
    std::string reason; // why the compute device was not made; empty otherwise
};

// Makes the structure maker and attaches it, then makes the compute device (kernels read from
// `shaderFolder`) and attaches it; a part that was not made is not attached, and `reason` says why
// the compute device was not.
void attachDeviceParts(orv::vulkan::VulkanDevice& device, DeviceParts& parts, std::string shaderFolder);

// The start-up's log line for the parts: "graphics: kernels made, ray structures made\n", with
// "NOT made" for a missing part and ": " and the reason after it when there is one.
std::string attachmentsLine(const DeviceParts& parts);

// Detaches the compute device, then the structure maker, and destroys them in that order. Nothing
// for parts never attached.
void detachDeviceParts(orv::vulkan::VulkanDevice& device, DeviceParts& parts);

} // namespace zq::win
