/*
 * Replaces entries of the global dispatch table `vk` with wrappers that count, record, alter or
 * refuse a call and otherwise forward it to the saved original. The wrappers are plain C function
 * pointers with no room for a context argument, so they share one State through a file-wide
 * pointer that lives as long as the ContextSeams object. The messenger, object name and xcb
 * surface functions are fetched by name, so they are swapped as getInstanceProcAddr hands them
 * out. A test arranges its changes first, then runs the code under test, then reads back what was
 * recorded.
 */
#include "tests/render/vulkan/support/ContextSeams.h"

#include "render/vulkan/driver/VulkanDispatch.h"

#include <xcb/xcb.h>

#include <vulkan/vulkan_xcb.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace orv::vulkan::test {

namespace {

using detail::vk;

// The starting values are neutral: until a test asks for something, the wrappers just count,
// record and forward.
struct State {
    // The table as it was before the swap. Wrappers must forward through this copy; a call through
    // `vk` would land in the same wrapper again and recurse without end.
    detail::VulkanDispatch kept;
    ContextCommand failing = ContextCommand::None;
    // Zero matches no call, because the count is raised to 1 before the first comparison.
    int failAt = 0;
    int calls = 0;
    VkResult failure = VK_SUCCESS;
    // Zero leaves the loader's own answer in place.
    uint32_t loaderVersion = 0;
    bool hideDynamicRendering = false;
    bool claimFeatures = false;
    // Keyed by kind. A missing key starts at zero on first use, so the create and destroy wrappers
    // of one kind must spell it alike.
    std::map<std::string, int> live;
    // This and the other records of the instance request describe the latest createInstance call
    // and are overwritten by the next one.
    uint32_t apiVersion = 0;
    std::string applicationName;
    std::string engineName;
    std::vector<std::string> instanceExtensions;
    std::vector<std::string> instanceLayers;
    std::vector<VkStructureType> instanceChain;
    std::vector<VkValidationFeatureEnableEXT> enabledFeatures;
    std::vector<VkValidationFeatureDisableEXT> disabledFeatures;
    std::vector<std::string> hiddenExtensions;
    std::vector<std::string> offeredExtensions;
    std::vector<std::string> layerSettings;
    std::vector<std::string> deviceExtensions;
    // Grows over the whole life of the seams, unlike the request records, which are replaced.
    std::vector<std::string> names;
    // The real extension functions, null until getInstanceProcAddr is asked for them. It stores
    // the real pointer before it gives out the wrapper, so a wrapper obtained that way has its
    // target.
    PFN_vkCreateDebugUtilsMessengerEXT createMessenger = nullptr;
    PFN_vkDestroyDebugUtilsMessengerEXT destroyMessenger = nullptr;
    PFN_vkSetDebugUtilsObjectNameEXT setName = nullptr;
    PFN_vkCreateXcbSurfaceKHR createXcbSurface = nullptr;
};

// Null while no seams are installed. The wrappers use it unchecked, so they may be called just
// between the constructor and the destructor of ContextSeams.
State* state = nullptr;

// True when this call is the one to fail.
bool fails(ContextCommand command) {
    // Calls of other commands leave the count alone, so `at` numbers the calls of the chosen
    // command by themselves.
    if (state->failing != command) return false;
    // The count keeps rising past the mark, so a single call fails: with failAt 2, call 1 passes,
    // call 2 fails and call 3 passes again.
    return ++state->calls == state->failAt;
}

// The count query and the fill query of the usual two-step enumeration are separate calls here, so
// failAt 1 hits the first and failAt 2 the second.
VKAPI_ATTR VkResult VKAPI_CALL enumerateLayers(uint32_t* count, VkLayerProperties* layers) {
    if (fails(ContextCommand::EnumerateInstanceLayerProperties)) return state->failure;
    return state->kept.EnumerateInstanceLayerProperties(count, layers);
}

VKAPI_ATTR VkResult VKAPI_CALL enumerateInstanceExtensions(const char* layer, uint32_t* count,
                                                           VkExtensionProperties* list) {
    // With nothing to hide or offer, the caller's own pointers go straight through.
    if (state->hiddenExtensions.empty() && state->offeredExtensions.empty()) {
        return state->kept.EnumerateInstanceExtensionProperties(layer, count, list);
    }
    // Even a plain count query has to fetch the full list, because how many names get hidden is
    // known only after comparing them.
    uint32_t real = 0;
    VkResult result = state->kept.EnumerateInstanceExtensionProperties(layer, &real, nullptr);
    if (result != VK_SUCCESS) return result;
    std::vector<VkExtensionProperties> all(real);
    result = state->kept.EnumerateInstanceExtensionProperties(layer, &real, all.data());
    if (result != VK_SUCCESS) return result;
    // The second call may write fewer entries than the first announced, so the unused tail is cut
    // off.
    all.resize(real);
    std::erase_if(all, [](const VkExtensionProperties& e) {
        return std::find(state->hiddenExtensions.begin(), state->hiddenExtensions.end(), e.extensionName) !=
               state->hiddenExtensions.end();
    });
    // Offered names are added after the hiding, so a name that is both hidden and offered ends up
    // in the list.
    for (const std::string& name : state->offeredExtensions) {
        VkExtensionProperties extra{};
        // The structure starts zeroed and one byte is held back, so the name stays terminated; a
        // longer name is cut.
        std::strncpy(extra.extensionName, name.c_str(), VK_MAX_EXTENSION_NAME_SIZE - 1);
        extra.specVersion = 1;
        all.push_back(extra);
    }
    const auto total = static_cast<uint32_t>(all.size());
    if (!list) {
        *count = total;
        return VK_SUCCESS;
    }
    // Keeps Vulkan's rule for short arrays: with 5 extensions and room for 3, three are copied,
    // the count becomes 3 and the answer is VK_INCOMPLETE.
    const uint32_t given = std::min(*count, total);
    std::copy(all.begin(), all.begin() + given, list);
    *count = given;
    return given < total ? VK_INCOMPLETE : VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL enumerateVersion(uint32_t* version) {
    const VkResult result = state->kept.EnumerateInstanceVersion(version);
    // Written after the real call, which would otherwise overwrite it. The real result is still
    // what the caller gets.
    if (state->loaderVersion) *version = state->loaderVersion;
    return result;
}

// Records the request before anything can fail, so a test can inspect what was asked for even when
// the creation is refused.
VKAPI_ATTR VkResult VKAPI_CALL createInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks* a,
                                              VkInstance* instance) {
    // The application info and both names in it are optional in Vulkan; a missing one is recorded
    // as 0 or as empty text.
    state->apiVersion = info->pApplicationInfo ? info->pApplicationInfo->apiVersion : 0;
    state->applicationName = info->pApplicationInfo && info->pApplicationInfo->pApplicationName
                                 ? info->pApplicationInfo->pApplicationName
                                 : "";
    state->engineName =
        info->pApplicationInfo && info->pApplicationInfo->pEngineName ? info->pApplicationInfo->pEngineName : "";
    // The names are copied into strings, as the caller's arrays need not outlive this call. A
    // count of zero gives an empty list.
    state->instanceExtensions.assign(info->ppEnabledExtensionNames,
                                     info->ppEnabledExtensionNames + info->enabledExtensionCount);
    state->instanceLayers.assign(info->ppEnabledLayerNames, info->ppEnabledLayerNames + info->enabledLayerCount);
    // These lists are appended to, or set just when the matching structure is chained, so without
    // clearing they would still show the previous instance's request.
    state->instanceChain.clear();
    state->enabledFeatures.clear();
    state->disabledFeatures.clear();
    state->layerSettings.clear();
    // Structures in a pNext chain begin with sType and pNext, so the chain can be walked through
    // the base type and cast once the type is known.
    for (auto* link = static_cast<const VkBaseInStructure*>(info->pNext); link; link = link->pNext) {
        state->instanceChain.push_back(link->sType);
        if (link->sType == VK_STRUCTURE_TYPE_LAYER_SETTINGS_CREATE_INFO_EXT) {
            const auto* settings = reinterpret_cast<const VkLayerSettingsCreateInfoEXT*>(link);
            for (uint32_t i = 0; i < settings->settingCount; ++i) {
                const VkLayerSettingEXT& setting = settings->pSettings[i];
                // A layer "L" with a boolean setting "s" (type number 0) holding one true value
                // becomes "L s 0 1".
                std::string text = std::string(setting.pLayerName) + " " + setting.pSettingName + " " +
                                   std::to_string(static_cast<int>(setting.type));
                // Only 32-bit booleans are ever set; their values are read as such.
                for (uint32_t v = 0; v < setting.valueCount && setting.type == VK_LAYER_SETTING_TYPE_BOOL32_EXT; ++v) {
                    // For a setting of another type the loop ends at once, so its text stops after
                    // the type number.
                    text += " " + std::to_string(static_cast<const VkBool32*>(setting.pValues)[v]);
                }
                state->layerSettings.push_back(text);
            }
        }
        // What follows handles validation features alone. The arrays are copied with assign, so if
        // two such structures were chained the later one would count.
        if (link->sType != VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT) continue;
        const auto* features = reinterpret_cast<const VkValidationFeaturesEXT*>(link);
        state->enabledFeatures.assign(features->pEnabledValidationFeatures,
                                      features->pEnabledValidationFeatures + features->enabledValidationFeatureCount);
        state->disabledFeatures.assign(features->pDisabledValidationFeatures,
                                       features->pDisabledValidationFeatures +
                                           features->disabledValidationFeatureCount);
    }
    if (fails(ContextCommand::CreateInstance)) return state->failure;
    const VkResult result = state->kept.CreateInstance(info, a, instance);
    // A failed creation leaves no object to destroy, so counting it would look like a leak.
    if (result == VK_SUCCESS) ++state->live["instance"];
    return result;
}

VKAPI_ATTR void VKAPI_CALL destroyInstance(VkInstance instance, const VkAllocationCallbacks* a) {
    // Vulkan allows destroying a null handle and does nothing then, so it must not lower the
    // count. The other destroy wrappers follow the same rule.
    if (instance) --state->live["instance"];
    state->kept.DestroyInstance(instance, a);
}

// Reached through the pointer that getInstanceProcAddr gives out, and forwards to the one it
// stored at that time.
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
    // Vulkan lets a null name stand for removing the name; it is recorded as empty text. The entry
    // is made before the driver is called, so it is there whatever the driver answers.
    state->names.emplace_back(info->pObjectName ? info->pObjectName : "");
    return state->setName(device, info);
}

VKAPI_ATTR VkResult VKAPI_CALL createXcbSurface(VkInstance instance, const VkXcbSurfaceCreateInfoKHR* info,
                                                const VkAllocationCallbacks* a, VkSurfaceKHR* surface) {
    // A refusal returns before `surface` is written, so the caller's handle keeps the value it
    // had.
    if (fails(ContextCommand::CreateXcbSurface)) return state->failure;
    const VkResult result = state->createXcbSurface(instance, info, a, surface);
    if (result == VK_SUCCESS) ++state->live["surface"];
    return result;
}

// Surface destruction is swapped in the table itself, while creation is swapped on lookup; both
// must use the key "surface" for the count to balance.
VKAPI_ATTR void VKAPI_CALL destroySurface(VkInstance instance, VkSurfaceKHR surface, const VkAllocationCallbacks* a) {
    if (surface) --state->live["surface"];
    state->kept.DestroySurfaceKHR(instance, surface, a);
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL getInstanceProcAddr(VkInstance instance, const char* name) {
    // The real function is looked up first, so one the driver lacks stays missing for the caller
    // and no wrapper is given out without a target.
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
    // A lookup through getDeviceProcAddr yields the real function instead, so names are recorded
    // when the setter was fetched through the instance.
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

// As with the layers, asking for the count and fetching the cards are two calls towards failAt.
VKAPI_ATTR VkResult VKAPI_CALL enumerateCards(VkInstance instance, uint32_t* count, VkPhysicalDevice* cards) {
    if (fails(ContextCommand::EnumeratePhysicalDevices)) return state->failure;
    return state->kept.EnumeratePhysicalDevices(instance, count, cards);
}

// A query covers one card, one queue family and one surface, so failAt can pick out a single
// combination.
VKAPI_ATTR VkResult VKAPI_CALL surfaceSupport(VkPhysicalDevice card, uint32_t family, VkSurfaceKHR surface,
                                              VkBool32* supported) {
    if (fails(ContextCommand::GetPhysicalDeviceSurfaceSupport)) return state->failure;
    return state->kept.GetPhysicalDeviceSurfaceSupportKHR(card, family, surface, supported);
}

// The claimed extensions by name. The structure types in claimed(), the answers in getFeatures and
// the number added in enumerateDeviceExtensions describe the same three and must change together
// with this list.
constexpr const char* kClaimed[] = {VK_KHR_DYNAMIC_RENDERING_LOCAL_READ_EXTENSION_NAME,
                                    VK_KHR_PRESENT_ID_EXTENSION_NAME, VK_KHR_PRESENT_WAIT_EXTENSION_NAME};

bool claimed(VkStructureType type) {
    return type == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_LOCAL_READ_FEATURES_KHR ||
           type == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR ||
           type == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR;
}

VKAPI_ATTR VkResult VKAPI_CALL enumerateDeviceExtensions(VkPhysicalDevice card, const char* layer, uint32_t* count,
                                                         VkExtensionProperties* list) {
    // The claims are made for the card itself; a query about a named layer's extensions is
    // answered unchanged.
    if (!state->claimFeatures || layer) return state->kept.EnumerateDeviceExtensionProperties(card, layer, count, list);
    uint32_t real = 0;
    VkResult result = state->kept.EnumerateDeviceExtensionProperties(card, nullptr, &real, nullptr);
    if (result != VK_SUCCESS) return result;
    // Three is the length of kClaimed: a driver with 100 extensions is reported as having 103.
    const uint32_t total = real + 3;
    if (!list) {
        *count = total;
        return VK_SUCCESS;
    }
    std::vector<VkExtensionProperties> all(real);
    result = state->kept.EnumerateDeviceExtensionProperties(card, nullptr, &real, all.data());
    if (result != VK_SUCCESS) return result;
    for (const char* name : kClaimed) {
        VkExtensionProperties extra{};
        std::strcpy(extra.extensionName, name);
        extra.specVersion = 1;
        all.push_back(extra);
    }
    // A caller with too little room gets the driver's entries first and loses the claimed ones at
    // the end, with VK_INCOMPLETE as the answer.
    const uint32_t given = std::min<uint32_t>(*count, total);
    std::copy(all.begin(), all.begin() + given, list);
    *count = given;
    return given < total ? VK_INCOMPLETE : VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL getFeatures(VkPhysicalDevice card, VkPhysicalDeviceFeatures2* features) {
    // The driver must not see structures of extensions it does not have.
    VkBaseOutStructure* kept[8] = {};
    size_t keptCount = 0;
    if (state->claimFeatures) {
        // `link` points at the pointer that leads to the current structure, so the head of the
        // chain and a later pNext are unlinked the same way. From A, claimed, B the chain becomes
        // A, B, and `link` stays put so that B is looked at next.
        for (auto** link = reinterpret_cast<VkBaseOutStructure**>(&features->pNext); *link;) {
            if (claimed((*link)->sType) && keptCount < 8) {
                // Remembered so that it can be filled in after the driver has answered. The
                // structure itself stays in the caller's memory.
                kept[keptCount++] = *link;
                *link = (*link)->pNext;
            } else {
                link = &(*link)->pNext;
            }
        }
    }
    // Features the test does not touch keep the driver's real answer.
    state->kept.GetPhysicalDeviceFeatures2(card, features);
    for (size_t i = 0; i < keptCount; ++i) {
        VkBaseOutStructure* s = kept[i];
        if (s->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_LOCAL_READ_FEATURES_KHR) {
            reinterpret_cast<VkPhysicalDeviceDynamicRenderingLocalReadFeaturesKHR*>(s)->dynamicRenderingLocalRead = VK_TRUE;
        } else if (s->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR) {
            reinterpret_cast<VkPhysicalDevicePresentIdFeaturesKHR*>(s)->presentId = VK_TRUE;
        } else {
            // claimed() lets through three types and two are handled above, so this one is present
            // wait.
            reinterpret_cast<VkPhysicalDevicePresentWaitFeaturesKHR*>(s)->presentWait = VK_TRUE;
        }
    }
    if (!state->hideDynamicRendering) return;
    // Has to come after the driver's answer, which would set the flag again. Without a Vulkan 1.3
    // structure in the chain there is nothing to change.
    for (auto* s = static_cast<VkBaseOutStructure*>(features->pNext); s; s = s->pNext) {
        if (s->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES) {
            reinterpret_cast<VkPhysicalDeviceVulkan13Features*>(s)->dynamicRendering = VK_FALSE;
        }
    }
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL getDeviceProcAddr(VkDevice device, const char* name) {
    // One command of local read and one of present wait are withheld, even if the driver has them.
    // Present id brings no command of its own, so it has none to withhold.
    if (state->claimFeatures && (std::strcmp(name, "vkCmdSetRenderingInputAttachmentIndicesKHR") == 0 ||
                                 std::strcmp(name, "vkWaitForPresentKHR") == 0)) {
        return nullptr;
    }
    return state->kept.GetDeviceProcAddr(device, name);
}

VKAPI_ATTR VkResult VKAPI_CALL createDevice(VkPhysicalDevice card, const VkDeviceCreateInfo* info,
                                            const VkAllocationCallbacks* a, VkDevice* device) {
    // Taken from the caller's request before filtering, so deviceExtensions() also shows claimed
    // extensions that the driver is not told about.
    state->deviceExtensions.assign(info->ppEnabledExtensionNames,
                                   info->ppEnabledExtensionNames + info->enabledExtensionCount);
    if (fails(ContextCommand::CreateDevice)) return state->failure;
    // What the card only claimed is taken out again before the driver sees it.
    VkDeviceCreateInfo honest = *info;
    // Must live until CreateDevice returns, because `honest` points into it. The name strings
    // still belong to the caller.
    std::vector<const char*> extensions;
    for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
        const char* name = info->ppEnabledExtensionNames[i];
        // With the claims on, a request for VK_KHR_swapchain and VK_KHR_present_id reaches the
        // driver as VK_KHR_swapchain alone. With the claims off, the list passes unchanged.
        const bool onlyClaimed = std::any_of(std::begin(kClaimed), std::end(kClaimed),
                                             [name](const char* c) { return std::strcmp(c, name) == 0; });
        if (!state->claimFeatures || !onlyClaimed) extensions.push_back(name);
    }
    honest.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    honest.ppEnabledExtensionNames = extensions.data();
    if (state->claimFeatures) {
        // `honest` is a shallow copy: unlinking the first structure changes just the copy, while
        // unlinking a later one changes the pNext of a structure the caller owns.
        for (auto** link = reinterpret_cast<VkBaseOutStructure**>(const_cast<void**>(&honest.pNext)); *link;) {
            if (claimed((*link)->sType)) {
                *link = (*link)->pNext; // the caller's chain is made for this one call
            } else {
                link = &(*link)->pNext;
            }
        }
    }
    const VkResult result = state->kept.CreateDevice(card, &honest, a, device);
    if (result == VK_SUCCESS) ++state->live["device"];
    return result;
}

VKAPI_ATTR void VKAPI_CALL destroyDevice(VkDevice device, const VkAllocationCallbacks* a) {
    if (device) --state->live["device"];
    state->kept.DestroyDevice(device, a);
}

VKAPI_ATTR VkResult VKAPI_CALL createPool(VkDevice device, const VkCommandPoolCreateInfo* info,
                                          const VkAllocationCallbacks* a, VkCommandPool* pool) {
    // A refused call neither reaches the driver nor changes the live count, so what remains alive
    // afterwards was made by earlier calls.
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
    // The copy must be taken before the first entry is replaced. A second ContextSeams made while
    // one is alive would save the wrappers as originals, and they would then forward to
    // themselves.
    state->kept = vk;
    vk.EnumerateInstanceLayerProperties = enumerateLayers;
    vk.EnumerateInstanceVersion = enumerateVersion;
    vk.EnumerateInstanceExtensionProperties = enumerateInstanceExtensions;
    vk.CreateInstance = createInstance;
    vk.DestroyInstance = destroyInstance;
    // This entry also brings in the wrappers for the messenger, object names and xcb surface,
    // which therefore have no assignment here.
    vk.GetInstanceProcAddr = getInstanceProcAddr;
    vk.DestroySurfaceKHR = destroySurface;
    vk.EnumeratePhysicalDevices = enumerateCards;
    vk.GetPhysicalDeviceSurfaceSupportKHR = surfaceSupport;
    vk.GetPhysicalDeviceFeatures2 = getFeatures;
    vk.EnumerateDeviceExtensionProperties = enumerateDeviceExtensions;
    vk.GetDeviceProcAddr = getDeviceProcAddr;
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
    // The table goes back before the state is deleted, so it does not hold wrappers that would use
    // a null state. The whole table is restored, which also undoes other changes made to it in the
    // meantime.
    vk = state->kept;
    delete state;
    state = nullptr;
}

void ContextSeams::failAt(ContextCommand command, int at, VkResult result) {
    // There is one slot: a new request replaces the previous one, and ContextCommand::None
    // switches failing off.
    state->failing = command;
    state->failAt = at;
    // Counting starts afresh, so `at` is relative to this moment and earlier calls of the command
    // do not matter.
    state->calls = 0;
    state->failure = result;
}

void ContextSeams::pretendLoaderVersion(uint32_t version) {
    // Passing zero brings the loader's own version back.
    state->loaderVersion = version;
}

void ContextSeams::hideInstanceExtension(const std::string& name) {
    // Names add up over several calls and must match exactly; there is no way to take one back
    // while the seams live.
    state->hiddenExtensions.push_back(name);
}

void ContextSeams::offerInstanceExtension(const std::string& name) {
    state->offeredExtensions.push_back(name);
}

void ContextSeams::hideDynamicRendering() {
    state->hideDynamicRendering = true;
}

void ContextSeams::claimFeaturesWithoutCommands() {
    state->claimFeatures = true;
}

std::string ContextSeams::liveObjects() const {
    std::string text;
    // The map is sorted by key, so kinds come out in alphabetical order: device 1, instance 0 and
    // sampler 3 give "device 1, sampler 3".
    for (const auto& [kind, count] : state->live) {
        // Just zero is skipped. A kind destroyed more often than it was made shows up with a
        // negative number, such as "sampler -1".
        if (count == 0) continue;
        if (!text.empty()) text += ", ";
        text += kind + " " + std::to_string(count);
    }
    return text;
}

uint32_t ContextSeams::instanceApiVersion() const {
    // Zero when no instance was asked for yet, or when the request had no application info.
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

std::vector<std::string> ContextSeams::instanceLayers() const {
    return state->instanceLayers;
}

std::vector<VkStructureType> ContextSeams::instanceChain() const {
    return state->instanceChain;
}

std::vector<VkValidationFeatureEnableEXT> ContextSeams::enabledValidationFeatures() const {
    return state->enabledFeatures;
}

std::vector<VkValidationFeatureDisableEXT> ContextSeams::disabledValidationFeatures() const {
    return state->disabledFeatures;
}

std::vector<std::string> ContextSeams::layerSettings() const {
    return state->layerSettings;
}

std::vector<std::string> ContextSeams::deviceExtensions() const {
    // Empty until a device is asked for; a later request replaces the list.
    return state->deviceExtensions;
}

std::vector<std::string> ContextSeams::objectNames() const {
    return state->names;
}

} // namespace orv::vulkan::test
