#include "tests/render/vulkan/support/ContextSeams.h"

#include "render/vulkan/VulkanDispatch.h"

#include <xcb/xcb.h>

#include <vulkan/vulkan_xcb.h>

#include <cstring>
#include <map>

namespace orv::vulkan::test {

namespace {

using detail::vk;

struct State {
    detail::VulkanDispatch kept;
    ContextCommand failing = ContextCommand::None;
    int failAt = 0;
    int calls = 0;
    VkResult failure = VK_SUCCESS;
    uint32_t loaderVersion = 0;
    bool hideDynamicRendering = false;
    std::map<std::string, int> live;
    uint32_t apiVersion = 0;
    std::string applicationName;
    std::string engineName;
    std::vector<std::string> instanceExtensions;
    std::vector<std::string> deviceExtensions;
    std::vector<std::string> names;
    PFN_vkCreateDebugUtilsMessengerEXT createMessenger = nullptr;
    PFN_vkDestroyDebugUtilsMessengerEXT destroyMessenger = nullptr;
    PFN_vkSetDebugUtilsObjectNameEXT setName = nullptr;
    PFN_vkCreateXcbSurfaceKHR createXcbSurface = nullptr;
};

State* state = nullptr;

// True when this call is the one to fail.
bool fails(ContextCommand command) {
    if (state->failing != command) return false;
    return ++state->calls == state->failAt;
}

VKAPI_ATTR VkResult VKAPI_CALL enumerateLayers(uint32_t* count, VkLayerProperties* layers) {
    if (fails(ContextCommand::EnumerateInstanceLayerProperties)) return state->failure;
    return state->kept.EnumerateInstanceLayerProperties(count, layers);
}

VKAPI_ATTR VkResult VKAPI_CALL enumerateVersion(uint32_t* version) {
    const VkResult result = state->kept.EnumerateInstanceVersion(version);
    if (state->loaderVersion) *version = state->loaderVersion;
    return result;
}

VKAPI_ATTR VkResult VKAPI_CALL createInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks* a,
                                              VkInstance* instance) {
    state->apiVersion = info->pApplicationInfo ? info->pApplicationInfo->apiVersion : 0;
    state->applicationName = info->pApplicationInfo && info->pApplicationInfo->pApplicationName
                                 ? info->pApplicationInfo->pApplicationName
                                 : "";
    state->engineName =
        info->pApplicationInfo && info->pApplicationInfo->pEngineName ? info->pApplicationInfo->pEngineName : "";
    state->instanceExtensions.assign(info->ppEnabledExtensionNames,
                                     info->ppEnabledExtensionNames + info->enabledExtensionCount);
    if (fails(ContextCommand::CreateInstance)) return state->failure;
    const VkResult result = state->kept.CreateInstance(info, a, instance);
    if (result == VK_SUCCESS) ++state->live["instance"];
    return result;
}

VKAPI_ATTR void VKAPI_CALL destroyInstance(VkInstance instance, const VkAllocationCallbacks* a) {
    if (instance) --state->live["instance"];
    state->kept.DestroyInstance(instance, a);
}

VKAPI_ATTR VkResult VKAPI_CALL createMessenger(VkInstance instance, const VkDebugUtilsMessengerCreateInfoEXT* info,
                                               const VkAllocationCallbacks* a, VkDebugUtilsMessengerEXT* messenger) {
    if (fails(ContextCommand::CreateDebugUtilsMessenger)) return state->failure;
    const VkResult result = state->createMessenger(instance, info, a, messenger);
    if (result == VK_SUCCESS) ++state->live["messenger"];
    return result;
}

VKAPI_ATTR void VKAPI_CALL destroyMessenger(VkInstance instance, VkDebugUtilsMessengerEXT messenger,
                                            const VkAllocationCallbacks* a) {
    if (messenger) --state->live["messenger"];
    state->destroyMessenger(instance, messenger, a);
}

VKAPI_ATTR VkResult VKAPI_CALL setName(VkDevice device, const VkDebugUtilsObjectNameInfoEXT* info) {
    state->names.emplace_back(info->pObjectName ? info->pObjectName : "");
    return state->setName(device, info);
}

VKAPI_ATTR VkResult VKAPI_CALL createXcbSurface(VkInstance instance, const VkXcbSurfaceCreateInfoKHR* info,
                                                const VkAllocationCallbacks* a, VkSurfaceKHR* surface) {
    if (fails(ContextCommand::CreateXcbSurface)) return state->failure;
    const VkResult result = state->createXcbSurface(instance, info, a, surface);
    if (result == VK_SUCCESS) ++state->live["surface"];
    return result;
}

VKAPI_ATTR void VKAPI_CALL destroySurface(VkInstance instance, VkSurfaceKHR surface, const VkAllocationCallbacks* a) {
    if (surface) --state->live["surface"];
    state->kept.DestroySurfaceKHR(instance, surface, a);
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL getInstanceProcAddr(VkInstance instance, const char* name) {
    const PFN_vkVoidFunction real = state->kept.GetInstanceProcAddr(instance, name);
    if (!real) return nullptr;
    if (std::strcmp(name, "vkCreateDebugUtilsMessengerEXT") == 0) {
        state->createMessenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(real);
        return reinterpret_cast<PFN_vkVoidFunction>(createMessenger);
    }
    if (std::strcmp(name, "vkDestroyDebugUtilsMessengerEXT") == 0) {
        state->destroyMessenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(real);
        return reinterpret_cast<PFN_vkVoidFunction>(destroyMessenger);
    }
    if (std::strcmp(name, "vkSetDebugUtilsObjectNameEXT") == 0) {
        state->setName = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(real);
        return reinterpret_cast<PFN_vkVoidFunction>(setName);
    }
    if (std::strcmp(name, "vkCreateXcbSurfaceKHR") == 0) {
        state->createXcbSurface = reinterpret_cast<PFN_vkCreateXcbSurfaceKHR>(real);
        return reinterpret_cast<PFN_vkVoidFunction>(createXcbSurface);
    }
    return real;
}

VKAPI_ATTR VkResult VKAPI_CALL enumerateCards(VkInstance instance, uint32_t* count, VkPhysicalDevice* cards) {
    if (fails(ContextCommand::EnumeratePhysicalDevices)) return state->failure;
    return state->kept.EnumeratePhysicalDevices(instance, count, cards);
}

VKAPI_ATTR VkResult VKAPI_CALL surfaceSupport(VkPhysicalDevice card, uint32_t family, VkSurfaceKHR surface,
                                              VkBool32* supported) {
    if (fails(ContextCommand::GetPhysicalDeviceSurfaceSupport)) return state->failure;
    return state->kept.GetPhysicalDeviceSurfaceSupportKHR(card, family, surface, supported);
}

VKAPI_ATTR void VKAPI_CALL getFeatures(VkPhysicalDevice card, VkPhysicalDeviceFeatures2* features) {
    state->kept.GetPhysicalDeviceFeatures2(card, features);
    if (!state->hideDynamicRendering) return;
    for (auto* s = static_cast<VkBaseOutStructure*>(features->pNext); s; s = s->pNext) {
        if (s->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES) {
            reinterpret_cast<VkPhysicalDeviceVulkan13Features*>(s)->dynamicRendering = VK_FALSE;
        }
    }
}

VKAPI_ATTR VkResult VKAPI_CALL createDevice(VkPhysicalDevice card, const VkDeviceCreateInfo* info,
                                            const VkAllocationCallbacks* a, VkDevice* device) {
    state->deviceExtensions.assign(info->ppEnabledExtensionNames,
                                   info->ppEnabledExtensionNames + info->enabledExtensionCount);
    if (fails(ContextCommand::CreateDevice)) return state->failure;
    const VkResult result = state->kept.CreateDevice(card, info, a, device);
    if (result == VK_SUCCESS) ++state->live["device"];
    return result;
}

VKAPI_ATTR void VKAPI_CALL destroyDevice(VkDevice device, const VkAllocationCallbacks* a) {
    if (device) --state->live["device"];
    state->kept.DestroyDevice(device, a);
}

VKAPI_ATTR VkResult VKAPI_CALL createPool(VkDevice device, const VkCommandPoolCreateInfo* info,
                                          const VkAllocationCallbacks* a, VkCommandPool* pool) {
    if (fails(ContextCommand::CreateCommandPool)) return state->failure;
    const VkResult result = state->kept.CreateCommandPool(device, info, a, pool);
    if (result == VK_SUCCESS) ++state->live["command pool"];
    return result;
}

VKAPI_ATTR void VKAPI_CALL destroyPool(VkDevice device, VkCommandPool pool, const VkAllocationCallbacks* a) {
    if (pool) --state->live["command pool"];
    state->kept.DestroyCommandPool(device, pool, a);
}

VKAPI_ATTR VkResult VKAPI_CALL createCache(VkDevice device, const VkPipelineCacheCreateInfo* info,
                                           const VkAllocationCallbacks* a, VkPipelineCache* cache) {
    if (fails(ContextCommand::CreatePipelineCache)) return state->failure;
    const VkResult result = state->kept.CreatePipelineCache(device, info, a, cache);
    if (result == VK_SUCCESS) ++state->live["pipeline cache"];
    return result;
}

VKAPI_ATTR void VKAPI_CALL destroyCache(VkDevice device, VkPipelineCache cache, const VkAllocationCallbacks* a) {
    if (cache) --state->live["pipeline cache"];
    state->kept.DestroyPipelineCache(device, cache, a);
}

VKAPI_ATTR VkResult VKAPI_CALL createSampler(VkDevice device, const VkSamplerCreateInfo* info,
                                             const VkAllocationCallbacks* a, VkSampler* sampler) {
    if (fails(ContextCommand::CreateSampler)) return state->failure;
    const VkResult result = state->kept.CreateSampler(device, info, a, sampler);
    if (result == VK_SUCCESS) ++state->live["sampler"];
    return result;
}

VKAPI_ATTR void VKAPI_CALL destroySampler(VkDevice device, VkSampler sampler, const VkAllocationCallbacks* a) {
    if (sampler) --state->live["sampler"];
    state->kept.DestroySampler(device, sampler, a);
}

} // namespace

ContextSeams::ContextSeams() {
    state = new State;
    state->kept = vk;
    vk.EnumerateInstanceLayerProperties = enumerateLayers;
    vk.EnumerateInstanceVersion = enumerateVersion;
    vk.CreateInstance = createInstance;
    vk.DestroyInstance = destroyInstance;
    vk.GetInstanceProcAddr = getInstanceProcAddr;
    vk.DestroySurfaceKHR = destroySurface;
    vk.EnumeratePhysicalDevices = enumerateCards;
    vk.GetPhysicalDeviceSurfaceSupportKHR = surfaceSupport;
    vk.GetPhysicalDeviceFeatures2 = getFeatures;
    vk.CreateDevice = createDevice;
    vk.DestroyDevice = destroyDevice;
    vk.CreateCommandPool = createPool;
    vk.DestroyCommandPool = destroyPool;
    vk.CreatePipelineCache = createCache;
    vk.DestroyPipelineCache = destroyCache;
    vk.CreateSampler = createSampler;
    vk.DestroySampler = destroySampler;
}

ContextSeams::~ContextSeams() {
    vk = state->kept;
    delete state;
    state = nullptr;
}

void ContextSeams::failAt(ContextCommand command, int at, VkResult result) {
    state->failing = command;
    state->failAt = at;
    state->calls = 0;
    state->failure = result;
}

void ContextSeams::pretendLoaderVersion(uint32_t version) {
    state->loaderVersion = version;
}

void ContextSeams::hideDynamicRendering() {
    state->hideDynamicRendering = true;
}

std::string ContextSeams::liveObjects() const {
    std::string text;
    for (const auto& [kind, count] : state->live) {
        if (count == 0) continue;
        if (!text.empty()) text += ", ";
        text += kind + " " + std::to_string(count);
    }
    return text;
}

uint32_t ContextSeams::instanceApiVersion() const {
    return state->apiVersion;
}

std::string ContextSeams::applicationName() const {
    return state->applicationName;
}

std::string ContextSeams::engineName() const {
    return state->engineName;
}

std::vector<std::string> ContextSeams::instanceExtensions() const {
    return state->instanceExtensions;
}

std::vector<std::string> ContextSeams::deviceExtensions() const {
    return state->deviceExtensions;
}

std::vector<std::string> ContextSeams::objectNames() const {
    return state->names;
}

} // namespace orv::vulkan::test
