/*
 * Builds the shared Vulkan context step by step and takes it apart again. createContext gathers
 * the extensions for the window and for validation, makes the instance, then the messenger and the
 * surface, and leaves the device, command pool, pipeline cache and samplers to helpers. A refusal
 * returns null, and the half-made context is then cleaned up by its destructor, which tests the
 * handles before destroying them. The layers' messages come back through onDebugMessage into the
 * same context, and can do so while the instance is still being made.
 */
#include "render/vulkan/context/VulkanContext.h"

#include "render/vulkan/context/ContextSteps.h"
#include "render/vulkan/context/GraphicsChoice.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/context/WindowSurface.h"

#include <algorithm>
#include <cstring>

namespace orv::vulkan::detail {

namespace {

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";

bool offers(const std::vector<VkExtensionProperties>& list, const char* name) {
    return std::any_of(list.begin(), list.end(),
                       [name](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

// A failed listing counts as not installed. The list may change between the two calls, so
// VK_INCOMPLETE is accepted and the size is cut to the entries written.
bool layerInstalled() {
    uint32_t count = 0;
    if (vk.EnumerateInstanceLayerProperties(&count, nullptr) != VK_SUCCESS) return false;
    std::vector<VkLayerProperties> layers(count);
    const VkResult result = vk.EnumerateInstanceLayerProperties(&count, layers.data());
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) return false;
    layers.resize(std::min<size_t>(count, layers.size()));
    return std::any_of(layers.begin(), layers.end(),
                       [](const VkLayerProperties& l) { return std::strcmp(l.layerName, kValidationLayer) == 0; });
}

// Serves both the instance's own making and the lasting messenger, so the two report alike. Vulkan
// keeps the context's address as user data, so the context must stay where it is for as long as
// the instance lives.
VkDebugUtilsMessengerCreateInfoEXT messengerInfo(VulkanContext& context) {
    VkDebugUtilsMessengerCreateInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT |
                           VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                           VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    info.pfnUserCallback = onDebugMessage;
    info.pUserData = &context;
    return info;
}

template <typename Command>
Command instanceCommand(VkInstance instance, const char* name) {
    return reinterpret_cast<Command>(vk.GetInstanceProcAddr(instance, name));
}

} // namespace

// With a count of 0 the second call may get a null pointer and merely count again; limiting the
// size to the list's own then keeps the result empty. Otherwise the limit drops entries counted
// but not written, as with 20 counted and 18 written.
std::vector<VkExtensionProperties> listInstanceExtensions(const char* layerName) {
    uint32_t count = 0;
    if (vk.EnumerateInstanceExtensionProperties(layerName, &count, nullptr) != VK_SUCCESS) return {};
    std::vector<VkExtensionProperties> list(count);
    const VkResult result = vk.EnumerateInstanceExtensionProperties(layerName, &count, list.data());
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) return {};
    list.resize(std::min<size_t>(count, list.size()));
    return list;
}

// Sorts a message into a level (0 information, 1 warning, 2 error) and a source (0 validation, 1
// anything else): a validation error goes out as 2 and 0, a general warning as 1 and 1. The answer
// is VK_FALSE throughout, since VK_TRUE asks for the Vulkan call behind the message to be aborted.
VKAPI_ATTR VkBool32 VKAPI_CALL onDebugMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                              VkDebugUtilsMessageTypeFlagsEXT types,
                                              const VkDebugUtilsMessengerCallbackDataEXT* data, void* userData) {
    if (!data || !userData) return VK_FALSE;
    const bool validationType = (types & VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT) != 0;
    // The severity bits grow with the severity, so they compare as numbers. General and
    // performance messages below a warning stop here, while validation messages pass at
    // information level too.
    if (!validationType && severity < VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) return VK_FALSE;
    std::string id = data->pMessageIdName ? data->pMessageIdName : "";
    std::string text = data->pMessage ? data->pMessage : "";
    uint8_t source = 1;
    if (validationType) {
        // The layer's own greetings are notes, not findings.
        const bool status = id.find("createinstance-status-message") != std::string::npos ||
                            id.find("CreateInstance-status-message") != std::string::npos ||
                            id == "CURRENT-VALIDATION-ENABLED";
        source = status ? 1 : 0;
    }
    uint8_t level = 0;
    if (severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        level = 2;
    } else if (severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        level = 1;
    }
    static_cast<VulkanContext*>(userData)->report(level, source, std::move(id), std::move(text));
    return VK_FALSE;
}

std::unique_ptr<VulkanContext> createContext(const DeviceOptions& options, std::string& error) {
    auto context = std::make_unique<VulkanContext>();
    // The sink must be in place before the instance is made, because the chained messenger can
    // call report during that call.
    context->sink = options.report;
    context->validation = options.validation;

    std::string why;
    if (!loadVulkan(why)) {
        error = why;
        return nullptr;
    }

    // The window's instance extensions.
    std::vector<const char*> extensions;
    // Owns the names whose c_str pointers go into extensions, so it must stay alive and unchanged
    // until CreateInstance returns. Declared inside the block below, it would leave those pointers
    // dangling.
    std::vector<std::string> windowExtensions;
    if (options.window) {
        windowExtensions = options.window->requiredInstanceExtensions();
        const std::vector<VkExtensionProperties> offered = listInstanceExtensions(nullptr);
        for (const std::string& name : windowExtensions) {
            if (!offers(offered, name.c_str())) {
                error = "This computer's Vulkan cannot show pictures in " + options.window->describe() +
                        ": its loader does not offer " + name +
                        ".  Installing or updating the graphics driver, which brings the loader, is the remedy.";
                return nullptr;
            }
            extensions.push_back(name.c_str());
        }
    }

    // Validation.
    std::vector<const char*> layers;
    bool validationFeatures = false;
    if (options.validation) {
        if (!layerInstalled()) {
            error = "Vulkan's validation layers (VK_LAYER_KHRONOS_validation) are not installed on this computer, and "
                    "this run asked for them.  Install the Vulkan SDK (or, on Linux, the package "
                    "vulkan-validationlayers), or run without validation.";
            return nullptr;
        }
        layers.push_back(kValidationLayer);
        const std::vector<VkExtensionProperties> loaderOffers = listInstanceExtensions(nullptr);
        const std::vector<VkExtensionProperties> layerOffers = listInstanceExtensions(kValidationLayer);
        // Either the loader or the layer may provide this extension; the two tested further down
        // are looked up in the layer's list alone.
        if (!offers(loaderOffers, VK_EXT_DEBUG_UTILS_EXTENSION_NAME) &&
            !offers(layerOffers, VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) {
            error = "Vulkan's validation layers are installed but cannot report what they find (no "
                    "VK_EXT_debug_utils).  Installing a current Vulkan SDK is the remedy.";
            return nullptr;
        }
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        // Taken whenever it is offered, since it also switches off the shader validation cache
        // below; its absence is an error only when the synchronisation checks were asked for.
        if (offers(layerOffers, VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME)) {
            validationFeatures = true;
            extensions.push_back(VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME);
        } else if (options.synchronisationChecks) {
            error = "The validation layers here cannot switch on their synchronisation checks (no "
                    "VK_EXT_validation_features).  Installing a current Vulkan SDK is the remedy.";
            return nullptr;
        }
        // Once these tests are passed validationFeatures is sure to be true, because a run that
        // wants the synchronisation checks without that extension has already been refused.
        if (options.shaderReadHeuristic) {
            if (!options.synchronisationChecks) {
                error = "The layers were asked to read each shader for the synchronisation checks, and the "
                        "synchronisation checks were not asked for.  Ask for both (DeviceOptions).";
                return nullptr;
            }
            if (!offers(layerOffers, VK_EXT_LAYER_SETTINGS_EXTENSION_NAME)) {
                error = "The validation layers here cannot be told to read each shader for the synchronisation "
                        "checks (no VK_EXT_layer_settings), so a fragment reading its own target would go "
                        "unchecked.  Installing a current Vulkan SDK is the remedy.";
                return nullptr;
            }
            extensions.push_back(VK_EXT_LAYER_SETTINGS_EXTENSION_NAME);
        }
    }

    // The instance.
    uint32_t loaderVersion = VK_API_VERSION_1_0;
    if (vk.EnumerateInstanceVersion(&loaderVersion) != VK_SUCCESS) loaderVersion = VK_API_VERSION_1_0;
    const uint32_t requested = requestedInstanceVersion(options.vulkanVersion);

    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "Orvane";
    app.applicationVersion = VK_MAKE_API_VERSION(0, 1, 0, 0);
    app.pEngineName = "glimmerware";
    app.engineVersion = VK_MAKE_API_VERSION(0, 1, 0, 0);
    app.apiVersion = requested;

    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &app;
    info.enabledLayerCount = static_cast<uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();

    // Through the messenger's info chained here Vulkan also reports on the instance's own making.
    VkDebugUtilsMessengerCreateInfoEXT instanceMessenger = messengerInfo(*context);
    // This structure and those after it are reached by pointer from info, so they are declared
    // outside the block that chains them and live through CreateInstance. Without validation they
    // stay unchained and have no effect.
    VkValidationFeaturesEXT features{VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT};
    const VkValidationFeatureEnableEXT enabled[] = {VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
    const VkValidationFeatureDisableEXT disabled[] = {VK_VALIDATION_FEATURE_DISABLE_SHADER_VALIDATION_CACHE_EXT};
    const VkBool32 heuristicOn = VK_TRUE;
    VkLayerSettingEXT heuristic{kValidationLayer, "syncval_shader_accesses_heuristic", VK_LAYER_SETTING_TYPE_BOOL32_EXT,
                                1, &heuristicOn};
    VkLayerSettingsCreateInfoEXT settings{VK_STRUCTURE_TYPE_LAYER_SETTINGS_CREATE_INFO_EXT};
    settings.settingCount = 1;
    settings.pSettings = &heuristic;
    if (options.validation) {
        info.pNext = &instanceMessenger;
        // tail points at the last pNext of the chain, so each optional structure is hung on the
        // end. With everything asked for, the chain runs info, instanceMessenger, features,
        // settings; with validation alone and no features extension it ends at instanceMessenger.
        const void** tail = &instanceMessenger.pNext;
        if (validationFeatures) {
            // With a count of 0 the array is not read, and the structure then serves only to
            // switch off the cache, so that shaders which passed in an earlier run are validated
            // again.
            features.enabledValidationFeatureCount = options.synchronisationChecks ? 1 : 0;
            features.pEnabledValidationFeatures = enabled;
            features.disabledValidationFeatureCount = 1;
            features.pDisabledValidationFeatures = disabled;
            *tail = &features;
            tail = &features.pNext;
        }
        if (options.shaderReadHeuristic) *tail = &settings;
    }

    const VkResult made = vk.CreateInstance(&info, nullptr, &context->instance);
    if (made != VK_SUCCESS) {
        // The handle cannot be relied on after a failure, and the destructor takes anything but
        // null for a living instance.
        context->instance = VK_NULL_HANDLE;
        error = std::string("Vulkan could not be started here (") + vkResultName(made) + "; the loader offers Vulkan " +
                apiVersionText(loaderVersion) +
                ").  This computer's graphics driver does not offer Vulkan 1.3, or none is installed: installing or "
                "updating the graphics driver is the remedy.";
        return nullptr;
    }

    // The messenger and the debug-utility commands.
    if (options.validation) {
        auto createMessenger =
            instanceCommand<PFN_vkCreateDebugUtilsMessengerEXT>(context->instance, "vkCreateDebugUtilsMessengerEXT");
        // Made afresh, because instanceMessenger may by now chain structures meant for instance
        // creation only. The chained one covers the making and destroying of the instance, this
        // one the time between.
        const VkDebugUtilsMessengerCreateInfoEXT plain = messengerInfo(*context);
        if (!createMessenger ||
            createMessenger(context->instance, &plain, nullptr, &context->messenger) != VK_SUCCESS) {
            context->messenger = VK_NULL_HANDLE;
            error = "The validation layers' messages could not be routed here, so a run with validation cannot be "
                    "trusted.  Installing a current Vulkan SDK is the remedy.";
            return nullptr;
        }
        context->setObjectName =
            instanceCommand<PFN_vkSetDebugUtilsObjectNameEXT>(context->instance, "vkSetDebugUtilsObjectNameEXT");
        context->beginLabel =
            instanceCommand<PFN_vkCmdBeginDebugUtilsLabelEXT>(context->instance, "vkCmdBeginDebugUtilsLabelEXT");
        context->endLabel =
            instanceCommand<PFN_vkCmdEndDebugUtilsLabelEXT>(context->instance, "vkCmdEndDebugUtilsLabelEXT");
    }

    // The surface.
    if (options.window) {
        std::string surfaceWhy;
        context->surface = options.window->createSurface(context->instance, surfaceWhy);
        if (!context->surface) {
            error = "No Vulkan surface could be made for " + options.window->describe() + ": " + surfaceWhy;
            return nullptr;
        }
        context->window = options.window;
    }

    // The device comes first, as the pool, the cache and the samplers are made on it.
    // makePipelineCache gives no result to test, since a null cache is allowed, while a failure of
    // any other step ends the creation.
    if (!makeDeviceAndQueue(*context, options, requested, loaderVersion, error)) return nullptr;
    if (!makeCommandPool(*context, error)) return nullptr;
    makePipelineCache(*context, options);
    if (!makeSamplers(*context, error)) return nullptr;
    return context;
}

// What was made on the device goes before the device, and the surface and messenger before the
// instance, since Vulkan wants children destroyed before their parent. A context that failed early
// skips the blocks it never reached. The wait comes first because objects still in use by the GPU
// must not be destroyed.
VulkanContext::~VulkanContext() {
    if (device) {
        vk.DeviceWaitIdle(device);
        staging.release(*this);
        for (VkSampler sampler : samplers) {
            if (sampler) vk.DestroySampler(device, sampler, nullptr);
        }
        if (pipelineCache) vk.DestroyPipelineCache(device, pipelineCache, nullptr);
        // Only this map is walked: compatiblePasses holds handles it does not own, and destroying
        // those as well could destroy a pass twice.
        for (const auto& [key, pass] : readInPlacePasses) {
            if (pass) vk.DestroyRenderPass(device, pass, nullptr);
        }
        if (commandPool) vk.DestroyCommandPool(device, commandPool, nullptr);
        vk.DestroyDevice(device, nullptr);
    }
    if (instance) {
        if (surface) vk.DestroySurfaceKHR(instance, surface, nullptr);
        if (messenger) {
            // Looked up here because the context does not keep this command, and before the
            // instance goes, since the lookup needs a living one.
            auto destroyMessenger =
                instanceCommand<PFN_vkDestroyDebugUtilsMessengerEXT>(instance, "vkDestroyDebugUtilsMessengerEXT");
            if (destroyMessenger) destroyMessenger(instance, messenger, nullptr);
        }
        // The messenger chained at creation can still report during this call. The sink is usable
        // then, since members are destroyed only after the destructor's body has run.
        vk.DestroyInstance(instance, nullptr);
    }
}

} // namespace orv::vulkan::detail
