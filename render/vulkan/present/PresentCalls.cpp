/*
 * Fills the presenter's call table with small lambdas that pass their arguments on to the Vulkan
 * dispatch table, the steady clock and the frame. The list queries share one helper, which turns
 * Vulkan's count-then-fill calls into a vector. Two entries keep something of the context: the
 * naming entry holds its address, so the context must outlive every copy of the table, while the
 * present wait holds a copied function pointer.
 */
#include "render/vulkan/present/PresentCalls.h"

#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/frames/Frame.h"

#include <chrono>

namespace orv::vulkan::detail {

namespace {

template <typename T, typename Query>
VkResult listOf(std::vector<T>& out, Query query) {
    uint32_t count = 0;
    VkResult result = query(&count, nullptr);
    // A failed count leaves the caller's vector as it was.
    if (result != VK_SUCCESS) return result;
    out.assign(count, T{});
    result = query(&count, out.data());
    // The second call writes back how many entries it filled, which can be fewer than announced:
    // with 5 announced and 3 filled, the two blank ones are cut off.
    out.resize(count);
    // VK_INCOMPLETE means the list grew between the two calls; the entries that fitted are valid,
    // so the shortened list counts as success.
    return result == VK_INCOMPLETE ? VK_SUCCESS : result;
}

} // namespace

PresentCalls defaultPresentCalls(VulkanContext& context) {
    PresentCalls calls;
    calls.surfaceCapabilities = [](VkPhysicalDevice card, VkSurfaceKHR surface, VkSurfaceCapabilitiesKHR& out) {
        return vk.GetPhysicalDeviceSurfaceCapabilitiesKHR(card, surface, &out);
    };
    calls.surfaceFormats = [](VkPhysicalDevice card, VkSurfaceKHR surface, std::vector<VkSurfaceFormatKHR>& out) {
        return listOf(out, [&](uint32_t* n, VkSurfaceFormatKHR* p) {
            return vk.GetPhysicalDeviceSurfaceFormatsKHR(card, surface, n, p);
        });
    };
    calls.presentModes = [](VkPhysicalDevice card, VkSurfaceKHR surface, std::vector<VkPresentModeKHR>& out) {
        return listOf(out, [&](uint32_t* n, VkPresentModeKHR* p) {
            return vk.GetPhysicalDeviceSurfacePresentModesKHR(card, surface, n, p);
        });
    };
    calls.surfaceSupport = [](VkPhysicalDevice card, uint32_t family, VkSurfaceKHR surface, VkBool32& out) {
        return vk.GetPhysicalDeviceSurfaceSupportKHR(card, family, surface, &out);
    };
    calls.createSwapchain = [](VkDevice device, const VkSwapchainCreateInfoKHR& info, VkSwapchainKHR& out) {
        return vk.CreateSwapchainKHR(device, &info, nullptr, &out);
    };
    calls.destroySwapchain = [](VkDevice device, VkSwapchainKHR swapchain) {
        vk.DestroySwapchainKHR(device, swapchain, nullptr);
    };
    calls.swapchainImages = [](VkDevice device, VkSwapchainKHR swapchain, std::vector<VkImage>& out) {
        return listOf(out, [&](uint32_t* n, VkImage* p) { return vk.GetSwapchainImagesKHR(device, swapchain, n, p); });
    };
    VulkanContext* held = &context;
    calls.labelSwapchain = [held](VkSwapchainKHR swapchain, const std::string& name) {
        held->nameObject(VK_OBJECT_TYPE_SWAPCHAIN_KHR, reinterpret_cast<uint64_t>(swapchain), name);
    };
    calls.acquireImage = [](VkDevice device, VkSwapchainKHR swapchain, uint64_t timeout, VkSemaphore signalled,
                            uint32_t& index) {
        // No fence is passed, so the semaphore is the one signal that the acquired image may be
        // used.
        return vk.AcquireNextImageKHR(device, swapchain, timeout, signalled, VK_NULL_HANDLE, &index);
    };
    calls.present = [](VkQueue queue, const VkPresentInfoKHR& info) { return vk.QueuePresentKHR(queue, &info); };
    // Without the extension's function the entry stays empty, and callers must test it before
    // calling it.
    if (PFN_vkWaitForPresentKHR wait = context.waitForPresent) {
        calls.waitForPresent = [wait](VkDevice device, VkSwapchainKHR swapchain, uint64_t id, uint64_t timeout) {
            return wait(device, swapchain, id, timeout);
        };
    }
    calls.now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    calls.waitForFrame = [](Frame& frame) { return frame.wait(); };
    return calls;
}

std::function<PresentCalls(VulkanContext&)>& presentCallsMaker() {
    static std::function<PresentCalls(VulkanContext&)> maker;
    return maker;
}

} // namespace orv::vulkan::detail
