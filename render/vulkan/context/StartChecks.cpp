/*
 * Loads the Vulkan loader under a given name, asks it about itself and the cards it lists, and
 * gathers the answers in one StartChecks value. Control runs from runStartChecks through
 * runStartChecksWith, which holds the library, to probe, which holds the instance, and on to
 * describeCard for each card. Commands carries the looked-up function pointers down that path and
 * is gone before the library is closed. A step that cannot go on leaves the later fields at their
 * defaults, so answers gathered before it are kept.
 */
#include "render/vulkan/context/StartChecks.h"

#include "host/SharedLibrary.h"
#include "render/CpuFeatures.h"

#include "render/vulkan/driver/VulkanCompat.h"
#include "render/vulkan/driver/VulkanDispatch.h"


#include <algorithm>
#include <cstring>

namespace orv::vulkan {
namespace {

constexpr const char* kApplicationName = "Orvane start checks";

// Compares the major number first and the minor only when the majors are equal; the patch number
// plays no part. Against 1.2, version 1.3 passes (1 == 1, 3 >= 2), 2.0 passes on its major number
// alone, and 1.1 fails.
bool atLeast(uint32_t version, uint32_t major, uint32_t minor) {
    const uint32_t ma = VK_API_VERSION_MAJOR(version);
    return ma > major || (ma == major && VK_API_VERSION_MINOR(version) >= minor);
}

// The comparison stops at the size of the fixed extensionName array, so it cannot run past it. An
// empty list gives false, so a listing that failed reads as an extension not offered.
bool offers(const std::vector<VkExtensionProperties>& extensions, const char* name) {
    return std::any_of(extensions.begin(), extensions.end(), [&](const VkExtensionProperties& e) {
        return std::strncmp(e.extensionName, name, VK_MAX_EXTENSION_NAME_SIZE) == 0;
    });
}

// The loader's commands, looked up by this probe alone.
struct Commands {
    PFN_vkGetInstanceProcAddr getProc = nullptr;
    PFN_vkDestroyInstance destroyInstance = nullptr;
    PFN_vkEnumeratePhysicalDevices enumerateDevices = nullptr;
    PFN_vkGetPhysicalDeviceProperties properties = nullptr;
    PFN_vkGetPhysicalDeviceMemoryProperties memoryProperties = nullptr;
    PFN_vkEnumerateDeviceExtensionProperties extensions = nullptr;
    PFN_vkGetPhysicalDeviceFeatures2 features2 = nullptr;
    PFN_vkGetPhysicalDeviceProperties2 properties2 = nullptr;

    // A null instance serves for the commands that exist before any instance; the others are
    // looked up on the instance made. T must be the function type that belongs to the name, since
    // the cast checks nothing.
    template <typename T> T find(VkInstance instance, const char* name) const {
        return reinterpret_cast<T>(getProc(instance, name));
    }
};

// Asks for the count, then for the entries. The list may change between the two calls, so
// VK_INCOMPLETE still counts as an answer and the size is cut to what was written: 100 counted and
// 98 written leaves 98 entries, without two blank ones at the end.
std::vector<VkExtensionProperties> deviceExtensions(const Commands& vk, VkPhysicalDevice card) {
    uint32_t count = 0;
    if (vk.extensions(card, nullptr, &count, nullptr) != VK_SUCCESS || count == 0) return {};
    std::vector<VkExtensionProperties> list(count);
    const VkResult result = vk.extensions(card, nullptr, &count, list.data());
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) return {};
    list.resize(std::min<size_t>(count, list.size()));
    return list;
}

// Calls properties, memoryProperties and extensions untested, so probe must have found them;
// features2 and properties2 may be null and are tested here. The card's own version does not show
// what the instance was made for, hence askedFor14.
StartChecks::Graphics describeCard(const Commands& vk, VkPhysicalDevice card, bool askedFor14) {
    StartChecks::Graphics g;
    VkPhysicalDeviceProperties properties{};
    vk.properties(card, &properties);
    g.name.assign(properties.deviceName, strnlen(properties.deviceName, sizeof properties.deviceName));
    g.vendorID = properties.vendorID;
    g.apiVersion = properties.apiVersion;
    g.deviceType = properties.deviceType <= VK_PHYSICAL_DEVICE_TYPE_CPU
                       ? static_cast<uint8_t>(properties.deviceType)
                       : 0;

    VkPhysicalDeviceMemoryProperties memory{};
    vk.memoryProperties(card, &memory);
    const uint32_t heaps = std::min<uint32_t>(memory.memoryHeapCount, VK_MAX_MEMORY_HEAPS);
    // The heaps are compared, not added: device-local heaps of 8 GiB and 256 MiB give 8 GiB.
    for (uint32_t i = 0; i < heaps; ++i)
        if (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
            g.deviceLocalBytes = std::max<uint64_t>(g.deviceLocalBytes, memory.memoryHeaps[i].size);

    const auto extensions = deviceExtensions(vk, card);

    // The driver properties need the 1.1 command on an instance made for more than 1.0, and a
    // card that knows the structure.
    if (vk.properties2 && askedFor14 &&
        (atLeast(g.apiVersion, 1, 2) || offers(extensions, VK_KHR_DRIVER_PROPERTIES_EXTENSION_NAME))) {
        VkPhysicalDeviceDriverProperties driver{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
        VkPhysicalDeviceProperties2 properties2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
        properties2.pNext = &driver;
        vk.properties2(card, &properties2);
        g.driverID = static_cast<uint32_t>(driver.driverID);
    }

    // Features are asked only of a card that offers all three extensions; a weaker test than the
    // device's own, which needs buffer addresses and 64-bit integers as well.
    if (offers(extensions, VK_KHR_RAY_QUERY_EXTENSION_NAME) &&
        offers(extensions, VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME) &&
        offers(extensions, VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME) && vk.features2 &&
        atLeast(g.apiVersion, 1, 1)) {
        VkPhysicalDeviceAccelerationStructureFeaturesKHR structures{
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR};
        VkPhysicalDeviceRayQueryFeaturesKHR rayQuery{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR};
        // One query fills both feature structures by following pNext from features to rayQuery to
        // structures, so all three must stay alive until the call returns.
        rayQuery.pNext = &structures;
        VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
        features.pNext = &rayQuery;
        vk.features2(card, &features);
        g.rayTracing = rayQuery.rayQuery == VK_TRUE && structures.accelerationStructure == VK_TRUE;
    }
    return g;
}

// Everything after the loader was found; the caller frees the library.
void probe(PFN_vkGetInstanceProcAddr getProc, StartChecks& checks) {
    Commands vk;
    vk.getProc = getProc;

    // This stands when the version command is missing, as it is from a 1.0 loader, or when it
    // fails.
    checks.instanceVersion = VK_API_VERSION_1_0;
    if (auto enumerateVersion = vk.find<PFN_vkEnumerateInstanceVersion>(nullptr, "vkEnumerateInstanceVersion")) {
        uint32_t version = 0;
        if (enumerateVersion(&version) == VK_SUCCESS) checks.instanceVersion = version;
    }

    auto createInstance = vk.find<PFN_vkCreateInstance>(nullptr, "vkCreateInstance");
    if (!createInstance) {
        checks.instanceResult = VK_ERROR_INITIALIZATION_FAILED;
        return;
    }

    // A 1.0 loader refuses any other version; every later loader takes 1.4 and gives what it has.
    const bool askFor14 = VK_API_VERSION_MINOR(checks.instanceVersion) > 0 ||
                          VK_API_VERSION_MAJOR(checks.instanceVersion) > 1;
    VkApplicationInfo application{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    application.pApplicationName = kApplicationName;
    // A 1.3 loader has minor 3, so 1.4 is requested; a 1.0 loader has minor 0 and major 1, so 1.0
    // is.
    application.apiVersion = askFor14 ? VK_API_VERSION_1_4 : VK_API_VERSION_1_0;
    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &application;

    VkInstance instance = VK_NULL_HANDLE;
    const VkResult created = createInstance(&info, nullptr, &instance);
    if (created != VK_SUCCESS || instance == VK_NULL_HANDLE) {
        checks.instanceResult = created;
        return;
    }
    // From here on control must reach the end of the function, where the instance is destroyed; an
    // early return would leave it alive when the caller closes the library.
    checks.instanceMade = true;

    vk.destroyInstance = vk.find<PFN_vkDestroyInstance>(instance, "vkDestroyInstance");
    vk.enumerateDevices = vk.find<PFN_vkEnumeratePhysicalDevices>(instance, "vkEnumeratePhysicalDevices");
    vk.properties = vk.find<PFN_vkGetPhysicalDeviceProperties>(instance, "vkGetPhysicalDeviceProperties");
    vk.memoryProperties =
        vk.find<PFN_vkGetPhysicalDeviceMemoryProperties>(instance, "vkGetPhysicalDeviceMemoryProperties");
    vk.extensions =
        vk.find<PFN_vkEnumerateDeviceExtensionProperties>(instance, "vkEnumerateDeviceExtensionProperties");
    vk.features2 = vk.find<PFN_vkGetPhysicalDeviceFeatures2>(instance, "vkGetPhysicalDeviceFeatures2");
    vk.properties2 = vk.find<PFN_vkGetPhysicalDeviceProperties2>(instance, "vkGetPhysicalDeviceProperties2");

    uint32_t count = 0;
    if (vk.enumerateDevices && vk.properties && vk.memoryProperties && vk.extensions &&
        vk.enumerateDevices(instance, &count, nullptr) == VK_SUCCESS && count > 0) {
        std::vector<VkPhysicalDevice> cards(count);
        const VkResult listed = vk.enumerateDevices(instance, &count, cards.data());
        if (listed == VK_SUCCESS || listed == VK_INCOMPLETE) {
            cards.resize(std::min<size_t>(count, cards.size()));
            for (VkPhysicalDevice card : cards) checks.graphics.push_back(describeCard(vk, card, askFor14));
        }
    }

    if (vk.destroyInstance) vk.destroyInstance(instance, nullptr);
}

} // namespace

namespace detail {

StartChecks runStartChecksWith(const char* loaderLibrary) {
    StartChecks checks;
    CpuFeatures cpu;
    cpu.read();
    // Taken before the loader is opened, so the processor's answer is there even when no loader is
    // found.
    checks.processorMissing = cpu.missing();

    // A bare file name is searched in the system's library folders only, never the current one.
    std::string reason;
    void* library = orv::host::openLibrary(loaderLibrary, reason);
    if (!library) return checks;
    auto getProc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(orv::host::librarySymbol(library, "vkGetInstanceProcAddr"));
    if (getProc) {
        checks.loaderFound = true;
        probe(getProc, checks);
    }
    // Nothing in checks points into the library: the names are strings of their own and the rest
    // are plain values, so the result outlives the unloading.
    orv::host::closeLibrary(library);
    return checks;
}

} // namespace detail

StartChecks runStartChecks() {
    // Its own load of the loader, apart from the back end's table, which it neither needs nor fills.
    return detail::runStartChecksWith(detail::kVulkanLoaderName);
}

} // namespace orv::vulkan
