/*
 * Makes a device's structure maker and compute part, which the caller's DeviceParts owns while the
 * device is handed only raw pointers.
 */
#include "windows/DeviceParts.h"

#include "render/vulkan/compute/MakeComputeDevice.h"
#include "render/vulkan/rays/MakeStructureMaker.h"

namespace zq::win {

void attachDeviceParts(orv::vulkan::VulkanDevice& device, DeviceParts& parts, std::string shaderFolder) {
    parts.structures = orv::vulkan::makeStructureMaker(device);
    device.attachStructures(parts.structures.get());
    std::string why;
    parts.compute = orv::vulkan::makeComputeDevice(device, std::move(shaderFolder), why);
    device.attachCompute(parts.compute.get());
}

void detachDeviceParts(orv::vulkan::VulkanDevice& device, DeviceParts& parts) {
    // Both pointers are cleared before the resets below, so the device is not left pointing at
    // freed parts; compute, made last, goes first.
    device.attachCompute(nullptr);
    device.attachStructures(nullptr);
    parts.compute.reset();
    parts.structures.reset();
}

} // namespace zq::win
