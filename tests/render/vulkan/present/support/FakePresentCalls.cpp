/*
 * Fills a table of presentation functions with lambdas that read the object's public fields and
 * scripts, so a presenter runs against answers the test chose. The constructor registers a maker;
 * when it runs, it remembers the context and returns lambdas that capture the object, which
 * therefore has to outlive the table. A swap chain here is a map entry keyed by an invented number
 * that travels as the VkSwapchainKHR handle, with ordinary device images behind it. Acquiring and
 * presenting submit real work to the context's queue to keep semaphores balanced.
 */
#include "tests/render/vulkan/present/support/FakePresentCalls.h"

#include "render/ProcessFlags.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/frames/Frame.h"

#include <algorithm>
#include <mutex>

namespace orv::vulkan::test {

using detail::vk;

namespace {
// Stands in for the device's present-wait command, which the fake answers itself.
VKAPI_ATTR VkResult VKAPI_CALL neverCalled(VkDevice, VkSwapchainKHR, uint64_t, uint64_t) { return VK_SUCCESS; }
} // namespace

FakePresentCalls::FakePresentCalls() {
    // In Vulkan a maximum of 0 means there is no upper limit, so the presenter may ask for any
    // count from 3 up.
    capabilities.minImageCount = 3;
    capabilities.maxImageCount = 0;
    capabilities.currentExtent = {64, 64};
    capabilities.minImageExtent = {1, 1};
    capabilities.maxImageExtent = {16384, 16384};
    capabilities.maxImageArrayLayers = 1;
    capabilities.supportedTransforms = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    capabilities.currentTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    capabilities.supportedCompositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    capabilities.supportedUsageFlags = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    detail::presentCallsMaker() = [this](detail::VulkanContext& context) { return make(context); };
}

// The maker is cleared first, so that no later presenter is made with a dangling pointer to this
// object. The images may still be in use on the queue, hence the idle wait before they are
// destroyed. Both need the device, so the object has to go before the context does. If the maker
// never ran, context_ is null and there are no chains.
FakePresentCalls::~FakePresentCalls() {
    detail::presentCallsMaker() = nullptr;
    if (context_ != nullptr) vk.DeviceWaitIdle(context_->device);
    while (!chains_.empty()) destroyChain(chains_.begin()->first);
}

size_t FakePresentCalls::count(const std::string& call) const { return std::count(log.begin(), log.end(), call); }

// Submits a batch without command buffers that only waits on the semaphore or only signals it.
// Each binary semaphore signalled by an acquisition needs a matching wait before it can be
// signalled again.
void FakePresentCalls::signal(VkSemaphore semaphore, bool wait) {
    VkSemaphoreSubmitInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    info.semaphore = semaphore;
    info.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    if (wait) {
        // A presentation: the presenter holds the queue's mutex already.
        submit.waitSemaphoreInfoCount = 1;
        submit.pWaitSemaphoreInfos = &info;
        vk.QueueSubmit2(context_->queue, 1, &submit, VK_NULL_HANDLE);
    } else {
        submit.signalSemaphoreInfoCount = 1;
        submit.pSignalSemaphoreInfos = &info;
        // Vulkan requires use of a queue to be serialised. Unlike a presentation, an acquisition
        // comes here without the mutex, and its caller must not already hold it.
        std::lock_guard lock(context_->queueMutex);
        vk.QueueSubmit2(context_->queue, 1, &submit, VK_NULL_HANDLE);
    }
}

// An unknown handle, the null one included, is ignored, since the invented numbers start at
// 0x5000. Images are destroyed before the memory bound to them.
void FakePresentCalls::destroyChain(uint64_t handle) {
    auto found = chains_.find(handle);
    if (found == chains_.end()) return;
    for (VkImage image : found->second.images) vk.DestroyImage(context_->device, image, nullptr);
    for (VkDeviceMemory memory : found->second.memory) vk.FreeMemory(context_->device, memory, nullptr);
    // The destructor's loop ends because of this erase. The handle was passed by value, so it does
    // not refer into the entry being removed.
    chains_.erase(found);
}

detail::PresentCalls FakePresentCalls::make(detail::VulkanContext& context) {
    context_ = &context;
    if (presentWait) {
        // Both are set before the default table is made from the context, so that it is made for a
        // device with present wait.
        context.capabilities.presentWait = true;
        context.waitForPresent = neverCalled;
    }
    // Starts from the defaults, so an entry that is not replaced below keeps its default
    // behaviour.
    detail::PresentCalls calls = detail::defaultPresentCalls(context);
    calls.surfaceCapabilities = [this](VkPhysicalDevice, VkSurfaceKHR, VkSurfaceCapabilitiesKHR& out) {
        out = capabilities;
        return VK_SUCCESS;
    };
    calls.surfaceFormats = [this](VkPhysicalDevice, VkSurfaceKHR, std::vector<VkSurfaceFormatKHR>& out) {
        out = formats;
        return VK_SUCCESS;
    };
    calls.presentModes = [this](VkPhysicalDevice, VkSurfaceKHR, std::vector<VkPresentModeKHR>& out) {
        out = modes;
        return VK_SUCCESS;
    };
    calls.createSwapchain = [this](VkDevice device, const VkSwapchainCreateInfoKHR& info, VkSwapchainKHR& out) {
        log.push_back("create");
        // Logged and recorded before the scripted answer is looked at, so refused creations count
        // too. The copy is shallow: pointers inside it, such as pNext, may not be followed after
        // the call.
        made.push_back(info);
        if (createAnswer != VK_SUCCESS) return createAnswer;
        const uint64_t handle = nextHandle_++;
        Chain& chain = chains_[handle];
        for (uint32_t i = 0; i < info.minImageCount; ++i) {
            VkImageCreateInfo imageInfo{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
            imageInfo.imageType = VK_IMAGE_TYPE_2D;
            imageInfo.format = info.imageFormat;
            imageInfo.extent = {info.imageExtent.width, info.imageExtent.height, 1};
            imageInfo.mipLevels = 1;
            imageInfo.arrayLayers = 1;
            imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
            imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
            imageInfo.usage = info.imageUsage;
            VkImage image = VK_NULL_HANDLE;
            vk.CreateImage(device, &imageInfo, nullptr, &image);
            VkMemoryRequirements needs{};
            vk.GetImageMemoryRequirements(device, image, &needs);
            VkMemoryAllocateInfo allocation{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
            allocation.allocationSize = needs.size;
            // Bit n of memoryTypeBits allows memory type n, and the lowest allowed one is taken:
            // bits 0b0110 pick type 1.
            for (uint32_t type = 0; type < context_->memoryProperties.memoryTypeCount; ++type)
                if (needs.memoryTypeBits & (1u << type)) {
                    allocation.memoryTypeIndex = type;
                    break;
                }
            VkDeviceMemory memory = VK_NULL_HANDLE;
            vk.AllocateMemory(device, &allocation, nullptr, &memory);
            vk.BindImageMemory(device, image, memory, 0);
            chain.images.push_back(image);
            chain.memory.push_back(memory);
        }
        out = reinterpret_cast<VkSwapchainKHR>(handle);
        return VK_SUCCESS;
    };
    calls.destroySwapchain = [this](VkDevice, VkSwapchainKHR swapchain) {
        log.push_back("destroy");
        destroyed.push_back(reinterpret_cast<uint64_t>(swapchain));
        destroyChain(reinterpret_cast<uint64_t>(swapchain));
    };
    calls.swapchainImages = [this](VkDevice, VkSwapchainKHR swapchain, std::vector<VkImage>& out) {
        out = chains_.at(reinterpret_cast<uint64_t>(swapchain)).images;
        return VK_SUCCESS;
    };
    // The driver does not know the invented handle, so it must not be passed on to be named.
    calls.labelSwapchain = [](VkSwapchainKHR, const std::string&) {};
    calls.acquireImage = [this](VkDevice, VkSwapchainKHR swapchain, uint64_t, VkSemaphore signalled,
                                uint32_t& index) {
        log.push_back("acquire");
        VkResult answer = VK_SUCCESS;
        if (!acquireScript.empty()) {
            answer = acquireScript.front();
            acquireScript.pop_front();
        }
        // Success and suboptimal both hand over an image. Other answers return before the index,
        // the turn or the semaphore is touched, as a failed acquisition leaves its semaphore
        // unsignalled.
        if (answer != VK_SUCCESS && answer != VK_SUBOPTIMAL_KHR) return answer;
        Chain& chain = chains_.at(reinterpret_cast<uint64_t>(swapchain));
        index = chain.next;
        // The turn moves on even if a scripted index replaces it below: with three images and
        // acquireIndexes {2}, the first call gives 2 and the next gives 1.
        chain.next = (chain.next + 1) % uint32_t(chain.images.size());
        if (!acquireIndexes.empty()) {
            index = acquireIndexes.front();
            acquireIndexes.pop_front();
        }
        signal(signalled, false);
        return answer;
    };
    calls.present = [this](VkQueue, const VkPresentInfoKHR& info) {
        log.push_back("present");
        uint64_t id = 0;
        // Walks the extension chain for the present id; without one the recorded id stays 0.
        for (auto* next = static_cast<const VkBaseInStructure*>(info.pNext); next; next = next->pNext)
            if (next->sType == VK_STRUCTURE_TYPE_PRESENT_ID_KHR)
                id = reinterpret_cast<const VkPresentIdKHR*>(next)->pPresentIds[0];
        presentIds.push_back(id);
        // The wait is submitted whatever the script answers, so the semaphore is unsignalled again
        // even after a presentation that reports an error. The presentation must name at least one
        // wait semaphore.
        signal(info.pWaitSemaphores[0], true);
        VkResult answer = VK_SUCCESS;
        if (!presentScript.empty()) {
            answer = presentScript.front();
            presentScript.pop_front();
        }
        return answer;
    };
    calls.surfaceSupport = [](VkPhysicalDevice, uint32_t, VkSurfaceKHR, VkBool32& out) {
        out = VK_TRUE;
        return VK_SUCCESS;
    };
    if (presentWait)
        calls.waitForPresent = [this](VkDevice, VkSwapchainKHR, uint64_t id, uint64_t timeout) {
            log.push_back("wait for present");
            awaitedIds.push_back(id);
            waitTimeouts.push_back(timeout);
            VkResult answer = VK_SUCCESS;
            if (!waitScript.empty()) {
                answer = waitScript.front();
                waitScript.pop_front();
            }
            return answer;
        };
    calls.now = [this] { return clock; };
    calls.waitForFrame = [this](Frame& frame) {
        log.push_back("wait for frame");
        // The real wait stands first: with the operands swapped, a forced failure would skip it
        // and the frame might still be running.
        const bool ok = frame.wait() && !failFrameWaits;
        if (!ok && orv::frameStuck.load()) givenUp.push_back(&frame);
        return ok;
    };
    return calls;
}

} // namespace orv::vulkan::test
