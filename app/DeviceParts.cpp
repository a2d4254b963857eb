/*
 * Builds the two optional parts, lends the device raw pointers to them and takes those back before
 * the objects die. DeviceParts owns both, so it must stay alive until detachDeviceParts has run;
 * attachmentsLine only reads what attaching left behind.
 */
#include "app/DeviceParts.h"

#include "render/vulkan/compute/MakeComputeDevice.h"
#include "render/vulkan/rays/MakeStructureMaker.h"

namespace zq::win {

void attachDeviceParts(orv::vulkan::VulkanDevice& device, DeviceParts& parts, std::string shaderFolder) {
    parts.structures = orv::vulkan::makeStructureMaker(device);
    if (parts.structures)
        device.attachStructures(parts.structures.get());
    parts.reason.clear();
    parts.compute = orv::vulkan::makeComputeDevice(device, std::move(shaderFolder), parts.reason);
    if (parts.compute)
        device.attachCompute(parts.compute.get());
}

std::string attachmentsLine(const DeviceParts& parts) {
    const auto made = [](bool is) { return is ? "made" : "NOT made"; };
    std::string line = std::string("graphics: kernels ") + made(parts.compute != nullptr) + ", ray structures " +
                       made(parts.structures != nullptr);
    if (!parts.reason.empty())
        line += ": " + parts.reason;
    return line + "\n";
}

void detachDeviceParts(orv::vulkan::VulkanDevice& device, DeviceParts& parts) {
    // Both pointers are withdrawn before either object is destroyed, so the device is not left
    // holding one that dangles.
    device.attachCompute(nullptr);
    device.attachStructures(nullptr);
    parts.compute.reset();
    parts.structures.reset();
    parts.reason.clear();
}

} // namespace zq::win
