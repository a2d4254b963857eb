#pragma once
// What the presenter asks of the window system and of time, gathered in one table so that tests
// can play the answers the software graphics never give (another format list, an image that does
// not come, a display that stops saying when it has shown a picture). `defaultPresentCalls` goes
// straight to Vulkan and the steady clock. The presenter copies the table when it is made; set a
// test's table before making the presenter.

#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv::vulkan {
class Frame;
}

namespace orv::vulkan::detail {

struct PresentCalls {
    std::function<VkResult(VkPhysicalDevice, VkSurfaceKHR, VkSurfaceCapabilitiesKHR&)> surfaceCapabilities;
    std::function<VkResult(VkPhysicalDevice, VkSurfaceKHR, std::vector<VkSurfaceFormatKHR>&)> surfaceFormats;
    std::function<VkResult(VkPhysicalDevice, VkSurfaceKHR, std::vector<VkPresentModeKHR>&)> presentModes;
    std::function<VkResult(VkPhysicalDevice, uint32_t queueFamily, VkSurfaceKHR, VkBool32&)> surfaceSupport;
    std::function<VkResult(VkDevice, const VkSwapchainCreateInfoKHR&, VkSwapchainKHR&)> createSwapchain;
    std::function<void(VkDevice, VkSwapchainKHR)> destroySwapchain;
    std::function<VkResult(VkDevice, VkSwapchainKHR, std::vector<VkImage>&)> swapchainImages;
    // Gives the swap chain a name for debuggers (nothing without validation).
    std::function<void(VkSwapchainKHR, const std::string&)> labelSwapchain;
    std::function<VkResult(VkDevice, VkSwapchainKHR, uint64_t timeout, VkSemaphore, uint32_t&)> acquireImage;
    // Called under the device's queue mutex.
    std::function<VkResult(VkQueue, const VkPresentInfoKHR&)> present;
    // Null when the device has no present wait.
    std::function<VkResult(VkDevice, VkSwapchainKHR, uint64_t presentId, uint64_t timeout)> waitForPresent;
    // Seconds on a steady clock.
    std::function<double()> now;
    // Waits for a frame in flight and completes it; true when its work succeeded.
    std::function<bool(Frame&)> waitForFrame;
};

// Vulkan's own calls through the dispatch table, and the context's present wait and object names.
struct VulkanContext;
PresentCalls defaultPresentCalls(VulkanContext& context);

// The table the next presenter is made with: the default when empty. Tests set it and put it back;
// main thread only.
std::function<PresentCalls(VulkanContext&)>& presentCallsMaker();

} // namespace orv::vulkan::detail
