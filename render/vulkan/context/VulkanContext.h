#pragma once
// The one record every part of the Vulkan back end shares: instance, validation messenger, the
// window's surface, the chosen card with its capabilities, the device and its single queue, the
// command pool, the pipeline cache, the fixed samplers, the message sink, the locks and the
// failure counts. `createContext` makes it whole or not at all; the render device owns it and
// destroys it last.

#include "render/vulkan/context/Capabilities.h"
#include "render/vulkan/context/DeviceMessage.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/context/KeptPipelines.h"
#include "render/vulkan/pictures/ReadInPlacePassKey.h"
#include "render/vulkan/context/SamplerKind.h"
#include "render/vulkan/driver/VulkanCompat.h"
#include "render/vulkan/memory/StagingBuffers.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orv::vulkan {
class WindowSurface;
}

namespace orv::vulkan::detail {

struct Picture;
class TrackedBuffer;
enum class MemoryKind : uint8_t;

struct VulkanContext {
    VulkanContext() = default;
    VulkanContext(const VulkanContext&) = delete;
    VulkanContext& operator=(const VulkanContext&) = delete;
    // Waits for the device, then destroys what was made, in reverse order of making; copes with
    // every field still null. Called on the thread that owns the context, with no other user left.
    ~VulkanContext();

    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE; // null unless validation
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE; // index 0 of queueFamily
    uint32_t queueFamily = 0;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceMemoryProperties memoryProperties{};
    Capabilities capabilities;
    PFN_vkCmdSetRenderingInputAttachmentIndicesKHR setInputAttachmentIndices = nullptr; // local read only
    PFN_vkWaitForPresentKHR waitForPresent = nullptr; // present wait only
    VkFormat stencilFormat = VK_FORMAT_S8_UINT;       // the format of stencil-only targets
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;   // may be null
    PipelineCacheIdentity pipelineCacheIdentity;
    KeptPipelines keptPipelines;
    std::array<VkSampler, kSamplerKindCount> samplers{}; // indexed by SamplerKind
    std::function<void(const DeviceMessage&)> sink;      // DeviceOptions::report
    bool validation = false;
    std::mutex queueMutex; // every submission, presentation and wait on `queue`; after poolMutex
    std::mutex poolMutex;  // guards commandPool; taken before queueMutex
    VkCommandPool commandPool = VK_NULL_HANDLE;
    uint64_t lastTimestamp = 0; // the last GPU timestamp the frames read
    std::atomic<bool> lost{false};
    std::atomic<uint64_t> outOfMemoryCount{0};
    std::atomic<uint64_t> driverFailureCount{0};
    std::atomic<uint64_t> tracedScenesGivenUp{0};
    PFN_vkSetDebugUtilsObjectNameEXT setObjectName = nullptr; // null unless validation
    PFN_vkCmdBeginDebugUtilsLabelEXT beginLabel = nullptr;    // null unless validation
    PFN_vkCmdEndDebugUtilsLabelEXT endLabel = nullptr;        // null unless validation
    StagingBuffers staging; // the uploads' buffers kept for reuse
    std::mutex trackedBuffersMutex;
    std::set<TrackedBuffer*> trackedBuffers; // storage buffers whose later uses the frames declare
    VkSurfaceKHR surface = VK_NULL_HANDLE; // null without a window
    WindowSurface* window = nullptr;       // not owned
    std::mutex renderPassMutex;            // guards the two maps below
    std::map<ReadInPlacePassKey, VkRenderPass> readInPlacePasses; // owns its passes
    std::map<ReadInPlacePassKey, VkRenderPass> compatiblePasses;  // owns nothing

    // True exactly when `result` is VK_SUCCESS. Otherwise reports "<what> failed (<name>).  <advice>",
    // counts memory and driver failures and raises `lost` on a lost device. Any thread.
    bool checkResult(VkResult result, std::string_view what);

    // Hands the message to the sink on the calling thread unless the thread is muted. Callers move
    // their texts in, so they are left empty whether or not the message was delivered. Any thread.
    void report(uint8_t severity, uint8_t source, std::string id, std::string text);

    // Gives a Vulkan object a debug name; does nothing without validation, for a null handle or an
    // empty name. Any thread.
    void nameObject(VkObjectType type, uint64_t handle, const std::string& name);

    // The render pass for the key and the first pass made for its shape, which pipelines are made
    // against; false with both null after a reported refusal. Any thread.
    bool readInPlacePass(const ReadInPlacePassKey& key, VkRenderPass& pass, VkRenderPass& compatiblePass);

    // Gives the picture its image, memory of `kind` and views, as its maker filled it; false after
    // a reported refusal or failure (the owner then destroys the picture). Any thread.
    bool makeImage(Picture& picture, VkImageUsageFlags usage, MemoryKind kind);
};

// The context, or null with `error` replaced by one sentence for the user. Warnings met on the way
// go to `options.report`. Called once, on the thread that makes the render device.
std::unique_ptr<VulkanContext> createContext(const DeviceOptions& options, std::string& error);

// The instance extensions the loader offers (`layerName` null) or the named layer offers; empty
// when the loader cannot say.
std::vector<VkExtensionProperties> listInstanceExtensions(const char* layerName);

// The validation messenger's callback: routes the layers' messages to the context's sink.
VKAPI_ATTR VkBool32 VKAPI_CALL onDebugMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                              VkDebugUtilsMessageTypeFlagsEXT types,
                                              const VkDebugUtilsMessengerCallbackDataEXT* data,
                                              void* userData);

} // namespace orv::vulkan::detail
