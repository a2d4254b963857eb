#pragma once
// The choice of graphics card among those Vulkan lists, and the words for versions and names.
// The choice itself works on plain card descriptions, so it is the same for real cards and for
// the described cards tests hand it.

#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::vulkan {

// Why ray queries are not available, for sentences that refuse an effect that traces rays.
std::string explainNoRayQuery(std::string_view graphicsName, bool offeredButOff);

} // namespace orv::vulkan

namespace orv::vulkan::detail {

// "major.minor.patch" of a packed version; the variant is not shown.
std::string apiVersionText(uint32_t version);

// True when `options.graphicsName` is empty, or, compared without regard to case, equals `name`
// (wholeNameOnly) or occurs in it.
bool matchesGraphicsName(std::string_view name, const DeviceOptions& options);

// One card as the choice sees it.
struct CardDescription {
    std::string name;
    uint32_t apiVersion = 0;
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
    // The first queue family that draws (and, with a window, shows in it); -1 when none does.
    int32_t queueFamily = -1;
    bool swapchain = false; // offers VK_KHR_swapchain
};

struct CardChoice {
    int32_t card = -1;        // index into the cards handed in; -1 when refused
    uint32_t queueFamily = 0;
    std::string error;        // the refusal when card is -1
};

// The score of a card type: discrete 4, integrated 3, virtual 2, other 1, processor 0.
int32_t cardScore(VkPhysicalDeviceType type);

// Chooses among `cards`, in Vulkan's order. `windowText` is the window's description when there
// is a surface, else empty.
CardChoice chooseCard(const std::vector<CardDescription>& cards, const DeviceOptions& options,
                      bool hasSurface, const std::string& windowText);

// The version the instance asks for: 1.4.0 for 0, else the request without variant and patch,
// raised to 1.3.0 and lowered to 1.4.0.
uint32_t requestedInstanceVersion(uint32_t vulkanVersion);

} // namespace orv::vulkan::detail
