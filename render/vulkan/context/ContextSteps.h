#pragma once
// The steps of createContext after the instance, each in a file of its own. Each fills its part
// of the context or returns false with `error` set; the caller then destroys the context, which
// releases whatever was made.

#include "render/vulkan/context/DeviceOptions.h"

#include <cstdint>
#include <string>

namespace orv::vulkan::detail {

struct VulkanContext;

// The graphics card, the capabilities, the device and the queue.
bool makeDeviceAndQueue(VulkanContext& context, const DeviceOptions& options, uint32_t requestedVersion,
                        uint32_t loaderVersion, std::string& error);

// The command pool, the pipeline cache and the samplers.
bool makeCommandPool(VulkanContext& context, std::string& error);
void makePipelineCache(VulkanContext& context, const DeviceOptions& options);
bool makeSamplers(VulkanContext& context, std::string& error);

} // namespace orv::vulkan::detail
